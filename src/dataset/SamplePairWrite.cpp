#include "dataset/SamplePairWrite.h"

#include "common/AtomicFile.h"
#include "dataset/DatasetFiles.h"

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
    bool inPlace = false;
    if (!writeNewFile(wavPath, wavHeader, pcm, &result.error, &inPlace)) {
        // A WAV whose folder could not be synced is taken away: without its sidecar it is no sample.
        result.outcome = SamplePairWrite::Outcome::WavFailed;
        result.orphanWavLeft = inPlace && !QFile::remove(wavPath);
        return result;
    }
    if (writeNewFile(jsonPath, sidecar, QByteArray(), &result.error, &inPlace))
        return result;
    // The sidecar commits the pair, so it goes first; when it cannot go, its WAV stays with it.
    result.outcome = SamplePairWrite::Outcome::SidecarFailed;
    result.orphanWavLeft = (inPlace && !QFile::remove(jsonPath)) || !QFile::remove(wavPath);
    return result;
}
