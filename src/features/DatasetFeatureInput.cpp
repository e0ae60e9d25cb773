/*
 * Turns the dataset index and the split plan into the sample lists that feature work runs on.
 * verifiedFeatureSamples is the one filter the other two functions build on. featureRunContext
 * keys its result by sample id as the state a run is checked against. featureExportInput adds the
 * background ids and a reader that looks stems up in the index.
 */
#include "features/DatasetFeatureInput.h"

#include "dataset/SampleVerification.h"
#include "dataset/Sidecar.h"

QVector<ExportSample> verifiedFeatureSamples(const DatasetIndex &index, const SplitView &view,
                                             const QJsonArray &classes)
{
    const QVector<ClassRecord> vocabulary = classRecordsFromJson(classes);
    QVector<ExportSample> samples;
    for (const SampleRecord &record : index.records()) {
        // A stem the plan does not assign gets an empty role. A record is skipped unless it is
        // Active and its role is one of the feature split names.
        const QString role = view.planAssignments.value(record.stem);
        if (recordState(record) != RecordState::Active || !featureSplitNames().contains(role))
            continue;
        const QString classId = sidecarText(record.sidecar.classId);
        // The background flag comes from looking the sidecar's class id up in the project
        // vocabulary, not from the sidecar itself.
        samples.append({record.stem, role, classId, sidecarText(record.sidecar.sessionId),
                        sidecarText(record.sidecar.pcmSha256),
                        isBackgroundClass(vocabulary, classId)});
    }
    return samples;
}

FeatureRunContext featureRunContext(const DatasetIndex &index, const SplitView &view,
                                    const QJsonArray &classes, const QString &datasetFingerprint)
{
    FeatureRunContext context;
    context.datasetFingerprint = datasetFingerprint;
    context.classes = classes;
    for (const ExportSample &sample : verifiedFeatureSamples(index, view, classes))
        context.verified.insert(sample.sampleId, {sample.role, sample.classId, sample.sessionId, sample.pcmSha256});
    return context;
}

FeatureExportInput featureExportInput(const DatasetIndex &index, const SplitView &view,
                                      const QJsonArray &classes, const QString &runDir,
                                      const std::optional<AugmentationSettings> &augmentation)
{
    FeatureExportInput input;
    input.runDir = runDir;
    input.classes = classes;
    input.samples = verifiedFeatureSamples(index, view, classes);
    input.augmentation = augmentation;
    // Only TRAIN samples of background classes become mixing sources, so the backgrounds mixed
    // into variants come from TRAIN audio alone.
    for (const ExportSample &sample : input.samples)
        if (sample.role == QLatin1String("train") && sample.backgroundClass)
            input.backgroundIds.append(sample.sampleId);
    // The lambda keeps a reference to the index, so the returned input must not outlive it. An
    // unknown stem makes it return false without setting any error text.
    input.readSample = [&index](const QString &sampleId, PcmClip *clip, QString *error) {
        const int at = index.indexOfStem(sampleId);
        return at >= 0 && readCheckedSample(index.records().at(at), clip, error);
    };
    return input;
}
