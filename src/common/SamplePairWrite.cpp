#include "common/SamplePairWrite.h"

#include "common/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

SamplePairWrite writeSamplePair(const QString &wavPath, const QByteArray &wavHeader, const QByteArray &pcm,
                                const QString &jsonPath, const QByteArray &sidecar)
{
    SamplePairWrite result;
    if (QFileInfo::exists(jsonPath) || isSymbolicLink(jsonPath)) {
        result.outcome = SamplePairWrite::Outcome::SidecarExists;
        return result;
    }
    NewFileWrite write = createNewFile(wavPath, wavHeader, pcm, &result.error);
    if (write != NewFileWrite::Created) {
        // A WAV whose folder could not be synced is taken away: without its sidecar it is no sample.
        result.outcome = SamplePairWrite::Outcome::WavFailed;
        result.orphanWavLeft = write == NewFileWrite::CreatedFolderNotSynced && !QFile::remove(wavPath);
        return result;
    }
    write = createNewFile(jsonPath, sidecar, QByteArray(), &result.error);
    if (write == NewFileWrite::Created)
        return result;
    // The sidecar commits the pair, so it goes first; when it cannot go, its WAV stays with it.
    result.outcome = SamplePairWrite::Outcome::SidecarFailed;
    result.orphanWavLeft =
        (write == NewFileWrite::CreatedFolderNotSynced && !QFile::remove(jsonPath)) || !QFile::remove(wavPath);
    return result;
}
