/*
 * Guards sidecar rewrites by checking that the file on disk still matches the bytes the record was
 * read from, and only then writing the new JSON atomically.
 */
#include "dataset/DatasetFiles.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/Sidecar.h"

#include <QFileInfo>

bool sidecarUnchangedOnDisk(const SampleRecord &record)
{
    // A link at the file or at its folder makes the sidecar count as changed.
    if (isSymbolicLink(record.jsonPath) || isSymbolicLink(QFileInfo(record.jsonPath).path()))
        return false;
    const BoundedRead read = readFileBounded(record.jsonPath, kMaxSidecarBytes);
    // A failed or over-limit read also counts as changed.
    return read.ok() && read.bytes == record.sidecarBytes;
}

bool rewriteSidecar(const SampleRecord &record, const Sidecar &sidecar, QString *message)
{
    // The message is set here because writeFileAtomically is not reached on this path.
    if (!sidecarUnchangedOnDisk(record)) {
        *message = kMetadataChangedMessage;
        return false;
    }
    return writeFileAtomically(record.jsonPath, indentedJson(sidecar.toJson()), message);
}
