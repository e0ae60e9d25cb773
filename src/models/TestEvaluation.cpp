/*
 * Stores the result of a model test as JSON beside the trained run, and reads it back only when it
 * belongs to the held model. testEvaluationJson and parseTestEvaluation write and read the same
 * schema. writeTestEvaluation replaces the file atomically. readTestEvaluation caps the read size,
 * parses the file and matches it by weights checksum. The file lives in the run folder, one level
 * above the model package folder.
 */
#include "models/TestEvaluation.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"

#include <QDir>
#include <QJsonArray>

namespace {

// Evaluation files above 4 MiB are refused rather than read.
constexpr qint64 kMaxEvaluationBytes = 4 * 1024 * 1024;

QJsonObject tallyJson(const TestTally &tally)
{
    return {{"device", tally.device},
            {"session", tally.session},
            {"clips", tally.clips},
            {"correct", tally.correct},
            {"commands", tally.commands},
            {"correct_accepted", tally.correctAccepted},
            {"wrong_accepts", tally.wrongAccepts}};
}

// Missing fields read as empty strings or 0, so a partial tally still parses.
TestTally tallyFrom(const QJsonObject &object)
{
    TestTally tally;
    tally.device = object.value(QStringLiteral("device")).toString();
    tally.session = object.value(QStringLiteral("session")).toString();
    tally.clips = object.value(QStringLiteral("clips")).toInt();
    tally.correct = object.value(QStringLiteral("correct")).toInt();
    tally.commands = object.value(QStringLiteral("commands")).toInt();
    tally.correctAccepted = object.value(QStringLiteral("correct_accepted")).toInt();
    tally.wrongAccepts = object.value(QStringLiteral("wrong_accepts")).toInt();
    return tally;
}

} // namespace

QString testEvaluationPath(const QString &packageFolder)
{
    // For example, ".../simple_v1/<run>/model" puts the evaluation file in ".../simple_v1/<run>".
    QDir run(packageFolder);
    run.cdUp();
    return run.filePath(QString::fromLatin1(kTestEvaluationFile));
}

QJsonObject testEvaluationJson(const TestEvaluation &evaluation)
{
    QJsonArray confusion;
    for (const QVector<int> &row : evaluation.confusion) {
        QJsonArray cells;
        for (int count : row)
            cells.append(count);
        confusion.append(cells);
    }
    QJsonArray sessions;
    for (const TestTally &tally : evaluation.sessions)
        sessions.append(tallyJson(tally));
    return {{"schema", QString::fromLatin1(kTestEvaluationSchema)},
            {"weights_sha256", evaluation.weightsSha256},
            {"created_utc", evaluation.createdUtc},
            {"threshold", evaluation.threshold},
            {"classes", QJsonArray::fromStringList(evaluation.classes)},
            {"confusion", confusion},
            {"total", tallyJson(evaluation.total)},
            {"sessions", sessions},
            {"skipped", evaluation.skipped}};
}

bool parseTestEvaluation(const QJsonObject &object, TestEvaluation *evaluation)
{
    // A different or missing schema string refuses the whole object before any field is read.
    if (object.value(QStringLiteral("schema")).toString() != QLatin1String(kTestEvaluationSchema))
        return false;
    // Fields go into a local copy that reaches *evaluation only after every check passes, so a
    // refusal leaves the caller's value unchanged.
    TestEvaluation read;
    read.weightsSha256 = object.value(QStringLiteral("weights_sha256")).toString();
    read.createdUtc = object.value(QStringLiteral("created_utc")).toString();
    read.threshold = object.value(QStringLiteral("threshold")).toDouble(0.95);
    for (const QJsonValue &name : object.value(QStringLiteral("classes")).toArray())
        read.classes << name.toString();
    for (const QJsonValue &row : object.value(QStringLiteral("confusion")).toArray()) {
        QVector<int> cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toInt();
        // Every confusion row needs one cell per class; with three classes, a row of two cells
        // refuses the file.
        if (cells.size() != read.classes.size())
            return false;
        read.confusion << cells;
    }
    // Together with the row check this makes the confusion matrix square, K rows of K cells, with
    // at least one class.
    if (read.classes.isEmpty() || read.confusion.size() != read.classes.size())
        return false;
    read.total = tallyFrom(object.value(QStringLiteral("total")).toObject());
    for (const QJsonValue &session : object.value(QStringLiteral("sessions")).toArray())
        read.sessions << tallyFrom(session.toObject());
    read.skipped = object.value(QStringLiteral("skipped")).toInt();
    *evaluation = read;
    return true;
}

bool writeTestEvaluation(const QString &packageFolder, const TestEvaluation &evaluation, QString *error)
{
    return writeFileAtomically(testEvaluationPath(packageFolder), indentedJson(testEvaluationJson(evaluation)), error);
}

bool readTestEvaluation(const QString &packageFolder, const QString &weightsSha256, TestEvaluation *evaluation)
{
    // A model loaded from bytes has no package folder, so it never has a stored evaluation.
    if (packageFolder.isEmpty())
        return false;
    const QString path = testEvaluationPath(packageFolder);
    // A linked evaluation file is refused without being read.
    if (isSymbolicLink(path))
        return false;
    const BoundedRead read = readFileBounded(path, kMaxEvaluationBytes);
    QJsonObject object;
    TestEvaluation parsed;
    // An evaluation saved for different weights is treated as absent, so it never describes a
    // model other than the one held.
    if (!read.ok() || !parseJsonObject(read.bytes, &object) || !parseTestEvaluation(object, &parsed)
        || parsed.weightsSha256 != weightsSha256)
        return false;
    *evaluation = parsed;
    return true;
}
