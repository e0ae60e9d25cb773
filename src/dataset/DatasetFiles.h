#pragma once

#include "dataset/SampleRecord.h"

#include <QByteArray>
#include <QString>

// The file operations every writer into the dataset uses. None follows a symbolic link for writing.

inline const QString kMetadataChangedMessage = QStringLiteral("Metadata changed on disk. Refresh before editing.");

// True when the record's sidecar is still the file it was read from: not a symbolic link (nor inside a
// linked folder), readable within the sidecar size limit, and byte for byte equal to sidecarBytes.
bool sidecarUnchangedOnDisk(const SampleRecord &record);

// Replaces the record's sidecar with the object (indented JSON, atomic) after checking that it did not
// change on disk. On failure *message is kMetadataChangedMessage or the file error text.
bool rewriteSidecar(const SampleRecord &record, const Sidecar &sidecar, QString *message);
