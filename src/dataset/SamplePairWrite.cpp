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
    if (!writeNewFile(wavPath, wavHeader, pcm, &result.error)) {
        result.outcome = SamplePairWrite::Outcome::WavFailed;
        return result;
    }
    if (writeNewFile(jsonPath, sidecar, QByteArray(), &result.error))
        return result;
    result.outcome = SamplePairWrite::Outcome::SidecarFailed;
    result.orphanWavLeft = !QFile::remove(wavPath);
    return result;
}
