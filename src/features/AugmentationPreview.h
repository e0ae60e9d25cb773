#pragma once

#include "audio/PcmClip.h"
#include "dataset/DatasetIndex.h"
#include "dataset/SplitPlanFile.h"
#include "features/AugmentationSettings.h"
#include "features/LogMelV1.h"

#include <QString>

#include <optional>

// "Preview selected TRAIN sample" without its widgets: variant 1 of a TRAIN sample of the verified
// dataset, both as mono PCM16 for playback and as Log-Mel v1 features.

struct AugmentationPreview {
    QString sampleId;
    PcmClip original; // channel 1 of the source, mono PCM16 at the source rate
    PcmClip variant;  // variant 1, mono PCM16 at the source rate
    LogMel::ResultPtr originalFeature;
    LogMel::ResultPtr variantFeature;
    QString info;     // the augInfo line
};

// After the verified scan: "WAV verification was not completed. Retry preview." without a completed
// verification, the split status text and the Prepare split hint without a verified split, then the
// selected sample when it is in TRAIN, else the first TRAIN sample ("No TRAIN samples"), read and checked,
// and its variant 1 with these settings. Fails with the message to show.
std::optional<AugmentationPreview> makeAugmentationPreview(const DatasetIndex &index, const SplitStatus &status,
                                                           const QVector<ClassRecord> &vocabulary,
                                                           const QString &selectedStem,
                                                           const AugmentationSettings &settings, QString *error);
