// Small model packages written by tests: random clip-model binaries in the KOVACLP1/KOVACLP2 layouts with
// a model.json, report.json and best_model.pt that agree with them the way the trainer writes them.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

#include <random>

namespace fixture {

inline QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Class records named `names`; every class is a command unless listed in `types` by position.
inline QJsonArray classRecords(const QStringList &names, const QStringList &types = {})
{
    QJsonArray records;
    for (int i = 0; i < names.size(); ++i)
        records.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {"name", names[i]},
                                   {"type", i < types.size() ? types[i] : QStringLiteral("command")}});
    return records;
}

inline void appendLe(QByteArray &bytes, const void *value, int size)
{
    // The machines running the tests are little-endian, like the format.
    bytes.append(static_cast<const char *>(value), size);
}

// A clip model for `classes` classes with normally distributed weights (the front-end block included;
// any finite values are a valid model). With `bandPass` the KOVACLP2 layout with two pass-through
// sections is written.
inline QByteArray clipModel(int classes, quint32 seed, bool bandPass = false, float scale = 0.2f)
{
    QByteArray bytes(bandPass ? "KOVACLP2" : "KOVACLP1");
    if (bandPass) {
        const double sections[10] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0};
        for (double c : sections)
            appendLe(bytes, &c, 8);
    }
    const quint32 count = 32872 + 33 * quint32(classes);
    appendLe(bytes, &count, 4);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, scale);
    for (quint32 i = 0; i < count; ++i) {
        const float w = normal(rng);
        appendLe(bytes, &w, 4);
    }
    return bytes;
}

struct Package {
    QByteArray clipModel;
    QJsonObject metadata;
    QJsonObject report;

    QByteArray reportBytes() const { return jsonBytes(report); }
    // model.json with report_sha256 naming the current report bytes.
    QByteArray metadataBytes() const
    {
        QJsonObject object = metadata;
        object["report_sha256"] = sha256Hex(reportBytes());
        return jsonBytes(object);
    }
};

inline QStringList classNames(const QJsonArray &records)
{
    QStringList names;
    for (const QJsonValue &record : records)
        names << record.toObject().value("name").toString();
    return names;
}

inline Package package(const QJsonArray &records, quint32 seed, double validation = 0.875, bool bandPass = false,
                       int epochs = 3)
{
    Package p;
    p.clipModel = clipModel(records.size(), seed, bandPass);
    const QString weightsSha = sha256Hex(p.clipModel);
    const QJsonArray names = QJsonArray::fromStringList(classNames(records));
    QJsonArray history;
    for (int e = 1; e <= epochs; ++e)
        history.append(QJsonObject{{"epoch", e}, {"validation_accuracy", validation}});
    p.report = QJsonObject{{"classes", names},
                           {"validation_accuracy", validation},
                           {"weights_sha256", weightsSha},
                           {"history", history},
                           {"training_config", QJsonObject{{"epochs", epochs}}}};
    const QJsonObject band{{"enabled", bandPass},
                           {"hz", bandPass ? QJsonValue(QJsonArray{200, 5000}) : QJsonValue()},
                           {"sos", QJsonArray()},
                           {"filter", "test"}};
    p.metadata = QJsonObject{{"model", "SNX-aligned-cnn-v1"},
                             {"classes", names},
                             {"class_records", records},
                             {"sample_rate", 16000},
                             {"input_samples", 32000},
                             {"input_pcm", "signed int16 little endian mono"},
                             {"weights_sha256", weightsSha},
                             {"validation_accuracy", validation},
                             {"feedback_ids", QJsonArray()},
                             {"bandpass", band},
                             {"native_format", bandPass ? "KOVACLP2" : "KOVACLP1"}};
    return p;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the four package files into `folder` (created with its parents).
inline bool writePackage(const QString &folder, const Package &p, bool withCheckpoint = true)
{
    return QDir().mkpath(folder) && writeFile(folder + "/kova_clip_model.bin", p.clipModel)
        && writeFile(folder + "/report.json", p.reportBytes()) && writeFile(folder + "/model.json", p.metadataBytes())
        && (!withCheckpoint || writeFile(folder + "/best_model.pt", QByteArray("checkpoint")));
}

} // namespace fixture
