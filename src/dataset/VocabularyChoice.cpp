/*
 * Maps between a vocabulary and the name list of a class picker: vocabularyChoice lists names in
 * order and picks the filtered class's index, and chosenClassId turns a picked name back into an
 * id.
 */
#include "dataset/VocabularyChoice.h"

VocabularyChoice vocabularyChoice(const QVector<ClassRecord> &vocabulary, const QString &filterClassId)
{
    VocabularyChoice choice;
    for (int i = 0; i < vocabulary.size(); ++i) {
        choice.names << vocabulary.at(i).name;
        if (!filterClassId.isEmpty() && vocabulary.at(i).id == filterClassId && choice.initial == 0)
            choice.initial = i;
    }
    return choice;
}

QString chosenClassId(const QVector<ClassRecord> &vocabulary, const QString &chosenName)
{
    for (const ClassRecord &entry : vocabulary) {
        if (entry.name == chosenName)
            return entry.id;
    }
    return QString();
}
