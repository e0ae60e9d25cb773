#pragma once

// What the runtime command `snxrun` makes of a model: its VCM from a package folder (`pack`) and its clip
// decisions (`classify`), next to the decisions of the application's own recognizer.

#include "audio/PcmClip.h"
#include "audio/WavCodec.h"
#include "engine/snx.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <random>

namespace snxrun_agreement {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Run snxrun(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(SNXRUN_PATH), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The VCM bytes `snxrun pack` writes for the package folder; empty when it fails.
inline QByteArray packed(const QString &packageFolder, const QString &output)
{
    if (snxrun({QStringLiteral("pack"), packageFolder, output}).exitCode != 0)
        return QByteArray();
    QFile file(output);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A decision as both sides report it.
struct Decision {
    int classIndex = -1;
    double score = -1.0;
    bool accepted = false;
    int reason = -1;

    bool operator==(const Decision &o) const
    {
        return classIndex == o.classIndex && score == o.score && accepted == o.accepted && reason == o.reason;
    }
};

// `snxrun classify` on each WAV, in order; empty when the command fails.
inline QList<Decision> classifiedBySnxrun(const QString &vcm, const QStringList &wavs)
{
    const Run run = snxrun(QStringList{QStringLiteral("classify"), vcm} + wavs);
    QList<Decision> decisions;
    if (run.exitCode != 0)
        return decisions;
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        decisions.append({o.value("class_index").toInt(), o.value("score").toDouble(), o.value("accepted").toBool(),
                          o.value("reason").toInt()});
    }
    return decisions;
}

// The application recognizer's decision on the WAV, as the Live Test tab takes it.
inline Decision decidedBy(const snx::Recognizer &recognizer, const QString &wav)
{
    PcmClip clip;
    QString error;
    if (!readPcmClipFile(wav, &clip, &error))
        return {};
    const std::vector<std::int16_t> samples = decodePcm16(clip.pcm.constData(), clip.pcm.size());
    const snx::VoiceCommandResult r = recognizer.classifyPcm16(samples.data(), samples.size());
    return {int(r.classIndex), double(r.score), r.accepted, int(r.reason)};
}

// The clips that `snxrun classify` on the VCM decides otherwise than the application's recognizer; all of
// them when the command fails.
inline QStringList disagreeingClips(const snx::Recognizer &recognizer, const QString &vcm, const QStringList &clips)
{
    const QList<Decision> runtime = classifiedBySnxrun(vcm, clips);
    if (runtime.size() != clips.size())
        return clips;
    QStringList differing;
    for (int i = 0; i < clips.size(); ++i)
        if (!(runtime[i] == decidedBy(recognizer, clips[i])))
            differing << clips[i];
    return differing;
}

// Four 2 s clips written by the test: silence, a tone burst, a chirp and noise, at 16 kHz mono.
inline QStringList writeTestClips(const QString &folder)
{
    QStringList paths;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3000.0);
    for (int kind = 0; kind < 4; ++kind) {
        PcmClip clip{16000, 1, QByteArray(64000, '\0')};
        auto *samples = reinterpret_cast<std::int16_t *>(clip.pcm.data());
        for (int i = 0; i < 32000; ++i) {
            const double t = i / 16000.0;
            double v = 0.0;
            if (kind == 1 && i > 12000 && i < 20000)
                v = 9000.0 * std::sin(2.0 * M_PI * 440.0 * t);
            else if (kind == 2)
                v = 6000.0 * std::sin(2.0 * M_PI * (200.0 + 900.0 * t) * t);
            else if (kind == 3)
                v = noise(rng);
            samples[i] = std::int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
        }
        const QString path = folder + QStringLiteral("/clip%1.wav").arg(kind);
        QString error;
        if (writePcm16WavFile(path, clip, &error))
            paths << path;
    }
    return paths;
}

} // namespace snxrun_agreement
