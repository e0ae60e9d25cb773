#pragma once

#include "dataset/SampleRecord.h"

#include <QString>

#include <functional>

// Moving a pair (or what exists of it) into a fresh folder of trash/; nothing is ever deleted, and a
// move that fails half-way is undone.

// The question to ask (titled "Dataset", default No) before moving.
QString trashQuestion(const QString &stem);

struct TrashMove {
    bool ok = false;
    QString warning;     // titled "Dataset"
    QString log;         // on success
    QString trashFolder; // absolute path of the new folder, once created
};

// Moves the sidecar and then the WAV of the record into trash/<new id>/. newId gives the folder name
// (a fresh UUID without braces when unset).
TrashMove moveSampleToTrash(const SampleRecord &record, const QString &datasetDir,
                            const std::function<QString()> &newId = {});
