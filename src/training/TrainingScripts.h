#pragma once

#include <QByteArray>
#include <QString>

// The scripts the program carries, exactly as stored in its resources.

// The environment probe, passed to the interpreter with -c.
QString probeScript();
// The CNN trainer of the advanced path (training and --evaluate modes), passed with -c.
QString cnnTrainerScript();
// The automatic trainer, written as train.py into each automatic training run.
QByteArray autoTrainerScript();
