#pragma once

#include "project/Vocabulary.h"
#include "training/MetricRow.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <optional>

inline constexpr qint64 kMaxRunMetricsBytes = 128 * 1024 * 1024;

// What the program reads of a CNN run's metrics.json, which the CNN trainer writes when a run completes.
// Absent or mistyped entries read as empty (rows: see MetricRow).
struct RunMetrics {
    QString architecture;    // config.architecture
    QString featureManifest; // config.feature_manifest, the manifest path exactly as the trainer received it
    // config.classes, only when they are class records that write back to the very same JSON (the three
    // keys, a known type name); anything else is empty and matches no vocabulary.
    std::optional<QVector<ClassRecord>> classes;
    QVector<MetricRow> history; // one row per element of history, in file order
    MetricRow best;             // the best epoch's row

    // The run was trained on exactly this vocabulary (same ids, names, types and order).
    bool trainedOn(const QVector<ClassRecord> &vocabulary) const { return classes && *classes == vocabulary; }
};

RunMetrics runMetricsFromJson(const QJsonObject &metrics);

// A run's metrics.json: refused when it or the run folder is a symbolic link, larger than 128 MiB,
// unreadable or not a JSON object.
std::optional<RunMetrics> readRunMetrics(const QString &runDir);
