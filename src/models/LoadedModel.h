#pragma once

#include "engine/snx.h"
#include "project/Vocabulary.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

// The model the window holds after a successful load: the package bytes it came from, its metadata,
// copies of what the model report shows, and where the model came from.
struct LoadedModel {
    QByteArray clipModel;          // kova_clip_model.bin bytes
    QByteArray metadataBytes;      // model.json bytes
    QJsonObject metadata;          // model.json parsed
    std::vector<float> weights;
    int classCount = 0;
    snx::BandPassFilter filter;
    QString sourceLabel;
    QString packageFolder;         // the folder a package was loaded from; empty for bytes loaded directly
    QJsonObject trainingReport;    // report.json, only when the folder loader verified it
    QString reportNote;

    // Commands that need a model test for held clip-model bytes.
    bool isLoaded() const { return !clipModel.isEmpty(); }
    QVector<ClassRecord> classRecords() const
    {
        return classRecordsFromJson(metadata.value(QStringLiteral("class_records")).toArray());
    }
    QString clipModelSha256() const;
};

// The band of the model's metadata as "low-high" (Hz), or "unknown" when `bandpass.hz` is not a pair of numbers.
QString metadataBandPair(const QJsonObject &metadata);

// "off" when the model has no filter, else metadataBandPair().
QString modelBandText(const LoadedModel &model);

// "<source> | <K> classes | validation <v>% | band-pass ON: <low>-<high> Hz" (or "band-pass OFF"), and a
// second line "Validation commands accepted-correct <a> / <n> at 95%, wrong accepts <w>" when the training
// report recorded them.
QString modelSummary(const LoadedModel &model);
