#pragma once

#include "dataset/SampleRecord.h"

#include <QString>

// Relabel and exclude/include: sidecar rewrites of one valid record. The WAV is never touched.

struct SampleEdit {
    bool changed = false; // the sidecar was rewritten: log and refresh
    QString warning;      // titled "Dataset"; empty when there is nothing to show
    QString log;
};

// Gives the record the class of the vocabulary entry (and label_modified_utc); nothing happens when it
// already has that class or the record is not valid.
SampleEdit relabelSample(const SampleRecord &record, const ClassRecord &entry);

// Flips excluded (absent counts as false); nothing happens for a record that is not valid.
SampleEdit toggleSampleExclusion(const SampleRecord &record);
