// Any byte string as the manifest.json of a feature cache run, checked against one fixed dataset state:
// four verified samples over the three splits and two classes. Compatibility must answer without
// crashing, and an accepted manifest must hold every rule when checked again row by row here; run
// discovery must list the run exactly when it parses and is compatible. Discovery reads through the
// 128 MiB bounded reader, whose buffer costs a sanitizer build tens of milliseconds, so it runs for every
// compatible input and for one in eight of the other JSON objects (chosen by size, so a replayed input
// repeats); text that is no JSON object cannot be listed by a reader that parses it the same way.
#include "common/Json.h"
#include "features/FeatureManifest.h"
#include "features/FeatureRuns.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const FeatureRunContext &context()
{
    static const FeatureRunContext fixed = [] {
        FeatureRunContext c;
        c.datasetFingerprint = QString("ab").repeated(32);
        c.classes = {QJsonObject{{"id", "c0"}, {"name", "yes"}, {"type", "command"}},
                     QJsonObject{{"id", "c1"}, {"name", "noise"}, {"type", "background"}}};
        c.verified.insert("t0", {"train", "c0", "s0", QString(64, '0')});
        c.verified.insert("t1", {"train", "c1", "s0", QString(64, '3')});
        c.verified.insert("v0", {"validation", "c0", "s1", QString(64, '1')});
        c.verified.insert("x0", {"test", "c1", "s2", QString(64, '2')});
        return c;
    }();
    return fixed;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The rules, checked once more on an accepted manifest.
void checkAccepted(const QJsonObject &manifest)
{
    const FeatureRunContext &c = context();
    require(manifest.value("schema").toDouble() == 1 && manifest.value("feature_version").toString() == "logmel-v1");
    require(manifest.value("dataset_fingerprint").toString() == c.datasetFingerprint);
    require(manifest.value("classes").toArray() == c.classes);
    QMap<QString, QString> originals;
    for (const QString &split : featureSplitNames()) {
        const QJsonObject entry = manifest.value("splits").toObject().value(split).toObject();
        const QJsonArray rows = entry.value("rows").toArray();
        require(!rows.isEmpty() && entry.value("count").toDouble() == rows.size());
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            if (row.contains("parent_sample_id")) {
                require(split == "train");
                require(c.verified.value(row.value("parent_sample_id").toString()).role == "train");
                continue;
            }
            const QString id = row.value("sample_id").toString();
            require(!id.isEmpty() && !originals.contains(id) && c.verified.contains(id));
            const VerifiedSample sample = c.verified.value(id);
            require(sample.role == split && row.value("class_id").toString() == sample.classId
                    && row.value("session_id").toString() == sample.sessionId
                    && row.value("pcm_sha256").toString() == sample.pcmSha256);
            originals.insert(id, split);
        }
    }
    require(originals.size() == c.verified.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QJsonObject manifest;
    const bool parsed = parseJsonObject(bytes, &manifest);
    const bool compatible = parsed && isCompatibleFeatureRun(manifest, context());
    if (compatible)
        checkAccepted(manifest);
    if (!compatible && (!parsed || size % 8 != 0))
        return 0;

    static QTemporaryDir cache;
    static const QString run = cache.filePath("features_v1/0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    static const bool made = QDir().mkpath(run);
    require(made);
    QFile file(QDir(run).filePath(kFeatureManifestName)); // a plain write: the run's content is what matters here
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    file.close();
    const QVector<FeatureRunItem> items = discoverFeatureRuns(cache.path(), context());
    require(items.size() == (compatible ? 1 : 0));
    return 0;
}
