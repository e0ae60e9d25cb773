#pragma once

#include "project/Vocabulary.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The class choice of import and relabel: the vocabulary names in order, starting at the class of the
// class filter (the first class when the filter shows all classes).
struct VocabularyChoice {
    QStringList names;
    int initial = 0;
};

inline const QString kVocabularyChoiceLabel = QStringLiteral("Class:");

VocabularyChoice vocabularyChoice(const QVector<ClassRecord> &vocabulary, const QString &filterClassId);

// The id of the first class with the chosen name; empty for no choice or an empty vocabulary.
QString chosenClassId(const QVector<ClassRecord> &vocabulary, const QString &chosenName);
