#pragma once

// A verified dataset of whole sessions for the split tests: every session holds one sample of each class
// of the fixture vocabulary, each with its own PCM.

#include "DatasetFixture.h"
#include "dataset/DatasetFingerprint.h"
#include "dataset/DatasetIndex.h"
#include "dataset/SplitPlanFile.h"
#include "dataset/SplitPreparation.h"

namespace fixture {

class SplitDataset : public Dataset {
public:
    explicit SplitDataset(int sessions)
    {
        for (int s = 0; s < sessions; ++s) {
            for (const ClassRecord &entry : kVocabulary)
                add(entry, QString("session-%1").arg(s), tone(800, 1, 8000, nextTone++));
        }
    }

    // Rescans (fully unless asked otherwise) and returns the split status.
    SplitStatus scan(bool full = true, const QVector<ClassRecord> &vocabulary = kVocabulary)
    {
        index.refresh(dir(), vocabulary, full);
        return updateSplitStatus(dir(), vocabulary, index.records(), index.fullVerificationDone());
    }

    // Previews 70/15/15 with seed 12345 on a fresh verified scan and saves the plan as the tab's Yes does.
    SplitPreview prepareAndSave()
    {
        const SplitStatus status = scan();
        const SplitPreview preview = previewSplit({{70, 15}, 12345, kVocabulary}, index.records(), true, status,
                                                  splitPlanExists(dir()));
        if (preview.canSave()) {
            const SplitStatus rescanned = scan(false);
            saveSplit(preview, datasetFingerprint(kVocabulary, rescanned.loadedRoles, index.records()), dir(),
                      "2026-12-13T04:00:00.000Z");
        }
        return preview;
    }

    DatasetIndex index;
    int nextTone = 0;
};

} // namespace fixture
