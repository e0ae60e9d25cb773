/*
 * Converts sidecar JSON objects into the typed Sidecar and SidecarFeedback structs and back again.
 * Static tables of Key entries pair each JSON key with a pointer to an optional member. readKeys
 * walks a table, fills a member only when the value has the right type, and removes that key from
 * a copy of the input kept as m_unmodelled. toJson starts from that copy and writes every present
 * member over it, so unknown keys and wrongly typed values come back out unchanged. There is one
 * fromValue and one toValue overload per member type, so the same templates serve every table.
 */
#include "dataset/Sidecar.h"

#include "common/Json.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Reading a value of each field type; false when the JSON value is not of that type.
bool fromValue(const QJsonValue &value, QString *out)
{
    if (!value.isString())
        return false;
    *out = value.toString();
    return true;
}

bool fromValue(const QJsonValue &value, bool *out)
{
    if (!value.isBool())
        return false;
    *out = value.toBool();
    return true;
}

bool fromValue(const QJsonValue &value, double *out)
{
    if (!value.isDouble())
        return false;
    *out = value.toDouble();
    return true;
}

// A whole number within int range, as QJsonValue::toInt accepts it.
bool fromValue(const QJsonValue &value, int *out)
{
    // 44100.0 passes. 44100.5 fails the trunc test. 3e9 is above the int maximum and fails. In
    // each failing case the key stays in unmodelled as read.
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return false;
    *out = int(number);
    return true;
}

bool fromValue(const QJsonValue &value, snx::ClassType *out)
{
    // classTypeFromString decides which names are accepted. A non-string or an unknown name leaves
    // out untouched and returns false.
    const std::optional<snx::ClassType> type = value.isString() ? classTypeFromString(value.toString()) : std::nullopt;
    if (type)
        *out = *type;
    return type.has_value();
}

bool fromValue(const QJsonValue &value, SampleSource *out)
{
    const std::optional<SampleSource> source = value.isString() ? sampleSourceFromText(value.toString()) : std::nullopt;
    if (source)
        *out = *source;
    return source.has_value();
}

bool fromValue(const QJsonValue &value, SidecarFeedback *out)
{
    if (!value.isObject())
        return false;
    *out = SidecarFeedback::fromJson(value.toObject());
    return true;
}

QJsonValue toValue(const QString &text) { return text; }
QJsonValue toValue(bool flag) { return flag; }
QJsonValue toValue(double number) { return number; }
QJsonValue toValue(int number) { return number; }
QJsonValue toValue(snx::ClassType type) { return classTypeString(type); }
QJsonValue toValue(SampleSource source) { return sampleSourceText(source); }
QJsonValue toValue(const SidecarFeedback &feedback) { return feedback.toJson(); }

// Pairs a JSON key name with a pointer to an optional member of Owner. There is one table per
// member type T because the type of the member pointer depends on T.
template <typename Owner, typename T>
struct Key {
    const char *name;
    std::optional<T> Owner::*field;
};

// Fills the fields of the table from the object; each key read is taken out of unmodelled.
template <typename Owner, typename T, std::size_t N>
void readKeys(const QJsonObject &object, const Key<Owner, T> (&keys)[N], Owner &owner, QJsonObject &unmodelled)
{
    for (const Key<Owner, T> &key : keys) {
        const auto found = object.constFind(QLatin1String(key.name));
        // A temporary is filled first, so a failed conversion never touches the owner's field,
        // which stays empty.
        T value{};
        if (found == object.constEnd() || !fromValue(found.value(), &value))
            continue;
        // Only a successfully converted key leaves unmodelled; a wrongly typed value stays there
        // and is written back verbatim.
        owner.*key.field = value;
        unmodelled.remove(QLatin1String(key.name));
    }
}

template <typename Owner, typename T, std::size_t N>
void writeKeys(const Key<Owner, T> (&keys)[N], const Owner &owner, QJsonObject &object)
{
    for (const Key<Owner, T> &key : keys) {
        // An empty optional writes nothing, so a raw value kept in unmodelled stays as it was
        // read. A field set after reading overwrites the raw value of its key.
        if (const std::optional<T> &value = owner.*key.field)
            object.insert(QLatin1String(key.name), toValue(*value));
    }
}

using F = SidecarFeedback;
const Key<F, bool> kFeedbackFlags[] = {{"guided_prompt", &F::guidedPrompt}, {"accepted", &F::accepted}};
const Key<F, QString> kFeedbackTexts[] = {{"predicted_class_id", &F::predictedClassId},
                                          {"model_sha256", &F::modelSha256}};
const Key<F, double> kFeedbackNumbers[] = {{"score", &F::score}, {"threshold", &F::threshold}};

using S = Sidecar;
const Key<S, QString> kTexts[] = {
    {"sample_id", &S::sampleId},   {"wav", &S::wav},           {"class_id", &S::classId},
    {"class_name", &S::className}, {"session_id", &S::sessionId}, {"speaker", &S::speaker},
    {"conditions", &S::conditions}, {"device", &S::device},     {"source_file", &S::sourceFile},
    {"split", &S::split},          {"utc", &S::utc},           {"label_modified_utc", &S::labelModifiedUtc},
    {"pcm_sha256", &S::pcmSha256}};
const Key<S, int> kIntegers[] = {{"schema", &S::schema},
                                 {"requested_ms", &S::requestedMs},
                                 {"sample_rate", &S::sampleRate},
                                 {"channels", &S::channels},
                                 {"bits_per_sample", &S::bitsPerSample}};
const Key<S, double> kNumbers[] = {{"frames", &S::frames},         {"pcm_bytes", &S::pcmBytes},
                                   {"duration_s", &S::durationS},   {"rms_linear", &S::rmsLinear},
                                   {"peak_linear", &S::peakLinear}, {"clipped_samples", &S::clippedSamples}};
const Key<S, bool> kFlags[] = {{"excluded", &S::excluded}};
const Key<S, snx::ClassType> kClassTypes[] = {{"class_type", &S::classType}};
const Key<S, SampleSource> kSources[] = {{"source", &S::source}};
const Key<S, SidecarFeedback> kFeedback[] = {{"feedback", &S::feedback}};

// Indexed by the SampleSource enumerators in declaration order. Both conversions below depend on
// this order matching the enum.
const char *const kSourceTexts[] = {"guided_recording", "wav_import", "live_feedback", "synthesis"};

} // namespace

QString sidecarFileName(const QString &stem)
{
    return stem + QStringLiteral(".json");
}

QString wavFileName(const QString &stem)
{
    return stem + QStringLiteral(".wav");
}

QString sampleSourceText(SampleSource source)
{
    // The enum value is used directly as the array index, so only the four declared enumerators
    // are in range.
    return QString::fromLatin1(kSourceTexts[int(source)]);
}

std::optional<SampleSource> sampleSourceFromText(const QString &text)
{
    for (int i = 0; i < int(std::size(kSourceTexts)); ++i) {
        if (text == QLatin1String(kSourceTexts[i]))
            return SampleSource(i);
    }
    return std::nullopt;
}

SidecarFeedback SidecarFeedback::fromJson(const QJsonObject &object)
{
    SidecarFeedback feedback;
    // Starts with the whole object; readKeys then removes each key it models successfully.
    feedback.m_unmodelled = object;
    readKeys(object, kFeedbackFlags, feedback, feedback.m_unmodelled);
    readKeys(object, kFeedbackTexts, feedback, feedback.m_unmodelled);
    readKeys(object, kFeedbackNumbers, feedback, feedback.m_unmodelled);
    return feedback;
}

QJsonObject SidecarFeedback::toJson() const
{
    // Unmodelled keys go in first, so the modelled fields written after them replace any raw value
    // under the same key.
    QJsonObject object = m_unmodelled;
    writeKeys(kFeedbackFlags, *this, object);
    writeKeys(kFeedbackTexts, *this, object);
    writeKeys(kFeedbackNumbers, *this, object);
    return object;
}

Sidecar Sidecar::fromJson(const QJsonObject &object)
{
    Sidecar sidecar;
    sidecar.m_unmodelled = object;
    readKeys(object, kTexts, sidecar, sidecar.m_unmodelled);
    readKeys(object, kIntegers, sidecar, sidecar.m_unmodelled);
    readKeys(object, kNumbers, sidecar, sidecar.m_unmodelled);
    readKeys(object, kFlags, sidecar, sidecar.m_unmodelled);
    readKeys(object, kClassTypes, sidecar, sidecar.m_unmodelled);
    readKeys(object, kSources, sidecar, sidecar.m_unmodelled);
    readKeys(object, kFeedback, sidecar, sidecar.m_unmodelled);
    return sidecar;
}

QJsonObject Sidecar::toJson() const
{
    QJsonObject object = m_unmodelled;
    writeKeys(kTexts, *this, object);
    writeKeys(kIntegers, *this, object);
    writeKeys(kNumbers, *this, object);
    writeKeys(kFlags, *this, object);
    writeKeys(kClassTypes, *this, object);
    writeKeys(kSources, *this, object);
    writeKeys(kFeedback, *this, object);
    return object;
}

bool Sidecar::matchesStem(const QString &stem) const
{
    // sidecarText turns an absent class_id into empty text, so an absent class_id and "" both
    // fail.
    return schema == kSidecarSchema && sampleId == stem && wav == wavFileName(stem) && !sidecarText(classId).isEmpty();
}

void Sidecar::setClass(const ClassRecord &entry)
{
    classId = entry.id;
    className = entry.name;
    classType = entry.type;
}

bool parseSidecar(const QByteArray &bytes, Sidecar *sidecar)
{
    QJsonObject object;
    // The sidecar is overwritten even when parsing fails, so callers must check the returned flag
    // before trusting its fields.
    const bool ok = parseJsonObject(bytes, &object);
    *sidecar = Sidecar::fromJson(object);
    return ok;
}

QString utcTimestamp()
{
    // currentDateTimeUtc with ISODateWithMs gives millisecond precision and a trailing Z.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
