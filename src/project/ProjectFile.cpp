/*
 * Holds the project file's rules: the canonical path keys, validation of a parsed object, and
 * reading and writing. readProjectFile reads with a size cap, parses, then runs validateProject.
 * writeProjectFile writes the object atomically as given. Validation checks in a fixed order and
 * reports only the first rule broken.
 */
#include "project/ProjectFile.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "project/Vocabulary.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

const char kInvalidSchema[] = "Invalid schema or missing project name.";
const char kSelectAbsolute[] = "Select an absolute directory for: ";
const char kInvalidMicrophone[] = "Invalid microphone simulation setting.";
const char kInvalidBand[] = "Invalid training band: require 20 <= low < high <= 7900 Hz when enabled.";
const char kInvalidVocabulary[] = "Invalid or duplicate vocabulary entry.";

bool hasValidHeader(const QJsonObject &project)
{
    // toInt(0) makes a missing or non-numeric schema fail, and a name made only of whitespace
    // counts as missing; the contents of classes and paths are checked later.
    return project.value(QLatin1String("schema")).toInt(0) == kProjectSchema
        && !project.value(QLatin1String("name")).toString().trimmed().isEmpty()
        && project.value(QLatin1String("classes")).isArray() && project.value(QLatin1String("paths")).isObject();
}

bool isBandFrequency(int hz)
{
    // Inclusive on both ends: 20 and 7900 are accepted.
    return hz >= 20 && hz <= 7900;
}

// Both frequencies must be in range even while the filter is off, so that switching it on is always valid.
bool isValidTrainingBand(const QJsonValue &value)
{
    const QJsonObject band = value.toObject();
    // The -1 fallback for a missing or non-integer value lies outside the range, so such a band is
    // refused.
    const int low = band.value(QLatin1String("low_hz")).toInt(-1);
    const int high = band.value(QLatin1String("high_hz")).toInt(-1);
    const QJsonValue enabled = band.value(QLatin1String("enabled"));
    if (!enabled.isBool() || !isBandFrequency(low) || !isBandFrequency(high))
        return false;
    // Example: low 5000 with high 200 passes while disabled but fails when enabled; equal values
    // also fail when enabled.
    return !enabled.toBool() || low < high;
}

bool isValidVocabulary(const QJsonArray &classes)
{
    QSet<QString> ids;
    QSet<QString> names;
    for (const QJsonValue &value : classes) {
        // A non-object entry becomes an empty object, whose empty id makes the whole vocabulary
        // invalid.
        const QJsonObject object = value.toObject();
        const ClassRecord record = classRecordFromJson(object);
        const QString folded = foldedClassName(record.name);
        // Names collide after trimming and case folding, so "Stop" and " stop " are duplicates.
        // The type is checked on the raw text, because classRecordFromJson would read an unknown
        // type as command.
        if (record.id.isEmpty() || folded.isEmpty() || ids.contains(record.id) || names.contains(folded)
            || !classTypeFromString(object.value(QLatin1String("type")).toString()))
            return false;
        ids.insert(record.id);
        names.insert(folded);
    }
    return true;
}

} // namespace

const QStringList &projectPathKeys()
{
    // Built once, on first use; this order fixes the order of validation messages, directory
    // candidates and relocated paths.
    static const QStringList keys = {QStringLiteral("dataset"), QStringLiteral("cache"),
                                     QStringLiteral("temporary"), QStringLiteral("checkpoints"),
                                     QStringLiteral("reports")};
    return keys;
}

QString projectPath(const QJsonObject &project, const QString &key)
{
    // Empty when paths, the key or a string value is absent.
    return QDir::fromNativeSeparators(project.value(QLatin1String("paths")).toObject().value(key).toString());
}

QString validateProject(const QJsonObject &project)
{
    if (!hasValidHeader(project))
        return QString::fromLatin1(kInvalidSchema);
    // Each key must be non-empty and absolute; the message names the first key that fails, e.g.
    // "Select an absolute directory for: cache".
    for (const QString &key : projectPathKeys()) {
        const QString path = projectPath(project, key);
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return QString::fromLatin1(kSelectAbsolute) + key;
    }
    const QJsonValue microphone = project.value(QLatin1String("simulate_microphone"));
    // An absent option is allowed and reads as its default; a present one must have the right
    // type.
    if (!microphone.isUndefined() && !microphone.isBool())
        return QString::fromLatin1(kInvalidMicrophone);
    const QJsonValue band = project.value(QLatin1String("training_bandpass"));
    if (!band.isUndefined() && !isValidTrainingBand(band))
        return QString::fromLatin1(kInvalidBand);
    // Checked last, so a file with several faults reports its header, path or option fault first.
    // An empty classes array passes.
    if (!isValidVocabulary(project.value(QLatin1String("classes")).toArray()))
        return QString::fromLatin1(kInvalidVocabulary);
    return QString();
}

QString withProjectExtension(const QString &path)
{
    const QString extension = QString::fromLatin1(kProjectExtension);
    // Example: "a.SNX.JSON" stays as it is, "a" becomes "a.snx.json", and "a.json" becomes
    // "a.json.snx.json".
    return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

ProjectFileRead readProjectFile(const QString &path)
{
    ProjectFileRead result;
    const BoundedRead read = readFileBounded(path, kMaxProjectFileBytes);
    // Tested before ok(), so an oversize file gets this message instead of read.error.
    if (read.status == BoundedReadStatus::TooLarge) {
        result.error = QStringLiteral("Project file too large.");
        return result;
    }
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    QJsonDocument document;
    int offset = 0;
    const QString parseError = parseJsonText(read.bytes, &document, &offset);
    if (!parseError.isEmpty()) {
        result.error = parseError;
        // offset is where the parser stopped; it is given together with the file's size.
        result.detail = QStringLiteral("at byte %1 of %2").arg(offset).arg(read.bytes.size());
        return result;
    }
    // A document that is not an object gives an empty object here, which validation then rejects
    // with the schema message.
    result.project = document.object();
    // project is kept even when it is invalid; ok() only looks at this message.
    result.error = validateProject(result.project);
    return result;
}

bool writeProjectFile(const QString &path, const QJsonObject &project, QString *error)
{
    // The object is written as given, without validation.
    return writeFileAtomically(path, indentedJson(project), error);
}
