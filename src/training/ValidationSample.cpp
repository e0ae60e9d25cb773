/*
 * Finds the recording behind a validation report row and reads it again. The sample is marked
 * stale unless the current verified export still lists it as a validation sample with the report's
 * checksum and the index still has its stem.
 */
#include "training/ValidationSample.h"

#include "dataset/SampleVerification.h"
#include "features/DatasetFeatureInput.h"

ValidationSample readValidationSample(const DatasetIndex &index, const SplitView &view, const QJsonArray &classes,
                                      const ValidationRow &row)
{
    ValidationSample sample;
    bool matches = false;
    // If no exported sample has the row's id, matches stays false and the sample is stale. If
    // several do, the last one decides.
    for (const ExportSample &verified : verifiedFeatureSamples(index, view, classes))
        if (verified.sampleId == row.sampleId)
            matches = verified.role == QLatin1String("validation") && verified.pcmSha256 == row.pcmSha256;
    const int at = index.indexOfStem(row.sampleId);
    if (!matches || at < 0) {
        sample.stale = true;
        return sample;
    }
    const SampleRecord &record = index.records().at(at);
    sample.wavPath = record.wavPath;
    readCheckedSample(record, &sample.clip, &sample.error);
    return sample;
}
