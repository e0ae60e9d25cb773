// voice_archive_probe: saves one capture (half a second of a 220 Hz tone, 16 kHz mono) into a voice archive
// folder the way the Voice Analysis tab does, for the tests that inject file system faults into the save.
//   voice_archive_probe FOLDER
// Prints one JSON line {"saved": bool, "message": text}; exit 0 when saved, 1 when not, 64 on a usage error.
#include "voice/VoiceArchive.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("usage: voice_archive_probe FOLDER\n", stderr);
        return 64;
    }
    PcmClip clip{16000, 1, QByteArray()};
    for (int i = 0; i < 8000; ++i) {
        const auto sample = qint16(std::lround(8000.0 * std::sin(2.0 * M_PI * 220.0 * i / 16000.0)));
        clip.pcm.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const CaptureDetails details{start, start.addMSecs(500), QStringLiteral("P01"), kStimulusVowel, QString(),
                                 QStringLiteral("probe")};
    QString stem;
    QString message;
    const bool saved = VoiceArchive(args[1]).saveCapture(details, clip, QUuid::createUuid(), &stem, &message);
    const QJsonObject line{{QStringLiteral("saved"), saved}, {QStringLiteral("message"), message}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    return saved ? 0 : 1;
}
