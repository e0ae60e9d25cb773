#pragma once

#include "dataset/DatasetIndex.h"
#include "dataset/EffectiveSplit.h"
#include "features/FeatureExport.h"
#include "features/FeatureRuns.h"
#include "project/Vocabulary.h"

// The dataset index as the feature cache sees it: the verified split (the Active records that the valid
// split plan assigns, in index order) and their current sidecars. `classes` is the project's classes array.

// The verified samples with their plan roles and sidecar labels, in index order; empty without a valid plan.
QVector<ExportSample> verifiedFeatureSamples(const DatasetIndex &index, const SplitView &view,
                                             const QJsonArray &classes);

// The dataset state a feature run is checked against.
FeatureRunContext featureRunContext(const DatasetIndex &index, const SplitView &view,
                                    const QJsonArray &classes, const QString &datasetFingerprint);

// The export of the verified split into runDir: its samples, the verified TRAIN samples of background
// classes as the backgrounds to mix, and a reader of the index's records. The index must outlive the input.
FeatureExportInput featureExportInput(const DatasetIndex &index, const SplitView &view,
                                      const QJsonArray &classes, const QString &runDir,
                                      const std::optional<AugmentationSettings> &augmentation);
