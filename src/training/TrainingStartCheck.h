#pragma once

#include "dataset/DatasetIndex.h"
#include "dataset/SessionRoles.h"
#include "project/Vocabulary.h"

#include <QString>

// The dataset checks TRAIN makes before it creates a run: what the user sees in the Dataset tab is what
// the trainer reads, so a record the trainer would read must not be Invalid. Each check returns the
// warning that refuses the run (title "Training"), or an empty text.

// The index must come from a full verification that was not cancelled; the role file must be valid;
// and no Invalid record may be one the trainer reads: every record whose sidecar does not say excluded,
// except a TEST record whose sidecar is sound and whose class is in the vocabulary (the trainer never
// opens TEST audio, so only its WAV content can be wrong unseen).
QString invalidRecordRefusal(const DatasetIndex &index, const SessionRoles &roles,
                             const QVector<ClassRecord> &vocabulary);
