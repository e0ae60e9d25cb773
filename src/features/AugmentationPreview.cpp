/*
 * Builds the augmentation preview for one sample. It first checks that verification finished, then
 * gathers the verified split through featureExportInput and picks a TRAIN sample with
 * previewSource. It reads that sample with the input's reader and asks makeVariant for variant 1.
 * The source clip and the variant both go through computeCentredLogMel, and the info line comes
 * from variantPreviewText with the class id resolved to a name. Each step that fails returns empty
 * at once and leaves its message in *error.
 */
#include "features/AugmentationPreview.h"

#include "features/DatasetFeatureInput.h"
#include "features/VariantMaker.h"

namespace {

// The preview's source: the selected sample when the split puts it in TRAIN, else the first TRAIN sample.
const ExportSample *previewSource(const QVector<ExportSample> &samples, const QString &selectedStem)
{
    // The loop keeps scanning after the first TRAIN sample so a selected sample later in the list
    // still wins. The pointer returned points into the samples vector and is valid only while that
    // vector lives.
    const ExportSample *first = nullptr;
    for (const ExportSample &sample : samples) {
        if (sample.role != QLatin1String("train"))
            continue;
        if (sample.sampleId == selectedStem)
            return &sample;
        if (!first)
            first = &sample;
    }
    return first;
}

QString className(const QVector<ClassRecord> &vocabulary, const QString &classId)
{
    const ClassRecord *entry = findVocabularyClass(vocabulary, classId);
    // An id that is not in the vocabulary is shown as the raw id.
    return entry ? entry->name : classId;
}

// Channel 1 of interleaved PCM16 as mono PCM16.
PcmClip channelOneClip(const PcmClip &clip)
{
    PcmClip mono;
    mono.sampleRate = clip.sampleRate;
    mono.channels = 1;
    if (clip.channels <= 1) {
        mono.pcm = clip.pcm;
        return mono;
    }
    // The stride is the bytes per interleaved frame: two bytes per PCM16 sample times the channel
    // count. For example, 2 channels give a stride of 4, so frame f starts at byte 4f, and a
    // trailing partial frame is dropped by the integer division.
    const int stride = int(clip.channels) * 2;
    const int frames = clip.pcm.size() / stride;
    mono.pcm.resize(frames * 2);
    for (int f = 0; f < frames; ++f) {
        // The two bytes of the first channel's sample are copied unchanged, so the byte order is
        // kept as it was.
        mono.pcm[2 * f] = clip.pcm[f * stride];
        mono.pcm[2 * f + 1] = clip.pcm[f * stride + 1];
    }
    return mono;
}

} // namespace

std::optional<AugmentationPreview> makeAugmentationPreview(const DatasetIndex &index, const SplitStatus &status,
                                                           const QVector<ClassRecord> &vocabulary,
                                                           const QString &selectedStem,
                                                           const AugmentationSettings &settings, QString *error)
{
    if (!index.fullVerificationDone()) {
        *error = QStringLiteral("WAV verification was not completed. Retry preview.");
        return std::nullopt;
    }
    // No run folder is given because the preview writes no files; the preview's settings go in as
    // the augmentation.
    const SplitView view{status.planAssignments, status.loadedRoles};
    const FeatureExportInput input =
        featureExportInput(index, view, classRecordsToJson(vocabulary), QString(), settings);
    if (input.samples.isEmpty()) {
        *error = status.text
            + QStringLiteral("\nUse Dataset > Prepare split... if the plan is missing or stale. No samples changed.");
        return std::nullopt;
    }
    const ExportSample *sample = previewSource(input.samples, selectedStem);
    if (!sample) {
        *error = QStringLiteral("No TRAIN samples");
        return std::nullopt;
    }
    // The clip starts empty and is filled by readSample, which holds the index by reference; the
    // index outlives this call.
    VariantSource source{sample->sampleId, sample->role, sample->backgroundClass, PcmClip()};
    if (!input.readSample(sample->sampleId, &source.clip, error))
        return std::nullopt;
    const std::optional<Variant> variant =
        makeVariant(source, settings, 1, BackgroundLibrary{input.backgroundIds, input.readSample}, error);
    if (!variant)
        return std::nullopt;
    AugmentationPreview preview;
    preview.sampleId = sample->sampleId;
    // Only channel 1 is kept for playback, while the original's feature below is computed from the
    // full multi-channel clip.
    preview.original = channelOneClip(source.clip);
    preview.variant = variant->clip;
    const PcmClip &o = source.clip;
    preview.originalFeature = computeCentredLogMel(o.pcm.constData(), o.pcm.size(), o.sampleRate, o.channels, error);
    if (!preview.originalFeature)
        return std::nullopt;
    const PcmClip &v = variant->clip;
    preview.variantFeature = computeCentredLogMel(v.pcm.constData(), v.pcm.size(), v.sampleRate, v.channels, error);
    if (!preview.variantFeature)
        return std::nullopt;
    preview.info = variantPreviewText(className(vocabulary, sample->classId), sample->sampleId, variant->record);
    return preview;
}
