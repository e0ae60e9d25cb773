#pragma once

#include "project/Vocabulary.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What the trainer would refuse about the dataset's coverage, found before a run starts: every class of
// the vocabulary needs active samples in TRAIN and in VALIDATION (roles are given to whole sessions, so the
// two sets come from independent sessions).

struct MissingCoverage {
    QString className;
    QStringList roles; // "TRAIN", "VALIDATION" or both
};

// The classes without active samples in TRAIN or VALIDATION, in vocabulary order. Empty when every class
// is covered, or when the session roles cannot be read (the trainer then says why).
QVector<MissingCoverage> missingTrainingCoverage(const QString &datasetDir, const QVector<ClassRecord> &vocabulary);

// "Before TRAIN, record every class in TRAIN and in VALIDATION sessions. Missing: GO in VALIDATION; NOISE in
// TRAIN and VALIDATION. ..." ; empty when nothing is missing.
QString missingCoverageMessage(const QVector<MissingCoverage> &missing);
