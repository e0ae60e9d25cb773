#pragma once

#include "dataset/SampleRecord.h"

#include <optional>

// Undo of the guided test's last automatic correction: its sidecar is marked excluded, the WAV stays.

inline const QString kUndoTitle = QStringLiteral("Undo correction");
inline const QString kUndoFailed = QStringLiteral("Cannot update the sidecar. Sample retained.");

// The remembered sidecar when it can still be undone: not a symbolic link, directly in the dataset's
// guided folder, readable (64 KiB at most), from the guided test (source live_feedback, guided_prompt
// true) and not excluded yet. The record holds the bytes read, so the rewrite sees any later change.
std::optional<SampleRecord> readUndoableCorrection(const QString &sidecarPath, const QString &datasetDir);

// Rewrites the sidecar with excluded true (atomically, only while it is unchanged on disk).
bool excludeCorrection(const SampleRecord &correction, QString *error);
