#pragma once

#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

#include <functional>

class QWidget;
class Workbench;

// Rebuilds the Workbench's dataset index from datasetDir (empty: no dataset) and announces it, so every
// view follows. A full WAV verification runs in the window-modal "Verifying dataset WAV files..." dialog
// under the dataset-operation flag; onStep sees each of its steps. False, changing nothing, while a scan runs.
bool refreshDatasetIndex(Workbench &workbench, QWidget *dialogParent, const QString &datasetDir,
                         const QVector<ClassRecord> &vocabulary, bool fullVerification,
                         const std::function<void(int, int)> &onStep = {});

// The saved project's dataset with full WAV verification.
bool verifySavedDataset(Workbench &workbench, QWidget *dialogParent);
