#pragma once

#include "project/Vocabulary.h"

#include <QString>
#include <QVector>

// How a model's classes differ from the project's vocabulary, said by class name: empty when they are
// the same records in the same order, else "The loaded model does not match the project's vocabulary:
// MUSICA renamed to RADIO; STOP removed from the project. Press TRAIN to build a model for this vocabulary."
QString vocabularyMismatchText(const QVector<ClassRecord> &model, const QVector<ClassRecord> &project);
