#pragma once

#include "audio/PcmClip.h"
#include "dataset/DatasetIndex.h"
#include "dataset/EffectiveSplit.h"
#include "training/ValidationReport.h"

#include <QJsonArray>
#include <QString>

inline constexpr char kStaleValidationSample[] =
    "Original sample no longer matches validation metadata. Re-evaluate the current dataset.";

// The recording of a report row, checked again: the sample must still be an active record whose verified
// role is validation and whose sidecar checksum is the report's (else `stale`), and its WAV, not a
// symbolic link, must match its sidecar (else `error` holds the reader's message).
struct ValidationSample {
    bool stale = false;
    QString error;
    PcmClip clip;
    QString wavPath;
    bool ok() const { return !stale && error.isEmpty(); }
};

ValidationSample readValidationSample(const DatasetIndex &index, const SplitView &view, const QJsonArray &classes,
                                      const ValidationRow &row);
