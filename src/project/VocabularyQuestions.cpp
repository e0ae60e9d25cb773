/*
 * Builds the confirmation texts shown before a class is renamed or removed. When the class has
 * recorded samples, a second line gives their count and what becomes of them.
 */
#include "project/VocabularyQuestions.h"

#include "common/CountText.h"

namespace {

QString carrying(const QString &name, int samples)
{
    // The name follows the count phrase; countText picks the singular or plural phrase from
    // samples, as in "14 samples carry MUSICA".
    return countText(samples, QStringLiteral("sample carries "), QStringLiteral("samples carry ")) + name;
}

} // namespace

QString renameClassQuestion(const QString &from, const QString &to, int samples)
{
    QString text = QStringLiteral("Rename %1 to %2?").arg(from, to);
    // A count of zero or less leaves the question alone on one line.
    if (samples > 0)
        text += QStringLiteral("\n%1: the recordings are kept and become %2 samples. A model trained before the "
                               "rename no longer matches the vocabulary; press TRAIN afterwards.")
                    .arg(carrying(from, samples), to);
    return text;
}

QString removeClassQuestion(const QString &name, int samples)
{
    QString text = QStringLiteral("Remove selected class?");
    if (samples > 0)
        text += QStringLiteral("\n%1: the recordings stay on disk, are listed as \"Class missing from vocabulary\" and are left "
                               "out of training until the class is added back. A model trained with %2 no longer "
                               "matches the vocabulary.")
                    .arg(carrying(name, samples), name);
    return text;
}
