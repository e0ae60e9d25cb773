/*
 * Explains in words how a model's class records differ from the project's. Classes are matched by
 * id, so a rename is reported as a rename rather than as a removal plus an addition.
 */
#include "models/VocabularyMatch.h"

#include <QStringList>

namespace {

// Linear search, returning the first record with the id, or null.
const ClassRecord *withId(const QVector<ClassRecord> &classes, const QString &id)
{
    for (const ClassRecord &entry : classes)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

} // namespace

QString vocabularyMismatchText(const QVector<ClassRecord> &model, const QVector<ClassRecord> &project)
{
    if (model == project)
        return QString();
    QStringList changes;
    // Each trained class reports only its first difference, checked in the order removed, renamed,
    // type changed.
    for (const ClassRecord &trained : model) {
        const ClassRecord *now = withId(project, trained.id);
        if (!now)
            changes << trained.name + QStringLiteral(" removed from the project");
        else if (now->name != trained.name)
            changes << trained.name + QStringLiteral(" renamed to ") + now->name;
        else if (now->type != trained.type)
            changes << trained.name + QStringLiteral(" changed from ") + classTypeString(trained.type) + QStringLiteral(" to ")
                       + classTypeString(now->type);
    }
    for (const ClassRecord &entry : project)
        if (!withId(model, entry.id))
            changes << entry.name + QStringLiteral(" added to the project");
    // The lists differ but no per-class change was found, so the difference is reported as order.
    if (changes.isEmpty())
        changes << QStringLiteral("classes in another order");
    return QStringLiteral("The loaded model does not match the project's vocabulary: %1. Press TRAIN to build a model "
                          "for this vocabulary.")
        .arg(changes.join(QStringLiteral("; ")));
}
