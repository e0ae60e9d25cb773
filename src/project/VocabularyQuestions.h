#pragma once

#include <QString>

// The questions asked before a vocabulary edit that touches recorded samples: how many samples carry the
// class and what becomes of them.

// "Rename MUSICA to RADIO?\n14 samples carry MUSICA: the recordings are kept and become RADIO samples.
// A model trained before the rename no longer matches the vocabulary; press TRAIN afterwards."
QString renameClassQuestion(const QString &from, const QString &to, int samples);

// "Remove selected class?", followed for a class with samples by what becomes of them.
QString removeClassQuestion(const QString &name, int samples);
