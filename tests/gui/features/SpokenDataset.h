#pragma once

// A saved project over a small spoken dataset: every session holds the words "stop" and "avanti" spoken by
// espeak-ng (22.05 kHz) with its own speed and pitch and a quiet background tone, then a saved 70/15/15
// split, as the Dataset tab makes it.

#include "DatasetFixture.h"
#include "audio/WavCodec.h"
#include "dataset/DatasetFingerprint.h"
#include "dataset/DatasetIndex.h"
#include "dataset/SplitPlanFile.h"
#include "dataset/SplitPreparation.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QProcess>
#include <QUuid>

namespace spoken {

// The PCM and rate of a word spoken by espeak-ng; empty when it could not be made.
inline QByteArray speak(const QString &folder, const QString &word, int speed, int pitch, int *rate)
{
    const QString path = folder + "/speech.wav";
    QProcess::execute("espeak-ng", {"-w", path, "-s", QString::number(speed), "-p", QString::number(pitch), word});
    QByteArray bytes;
    WavInfo info;
    QString error;
    if (!readPcm16WavFile(path, &bytes, &info, &error))
        return QByteArray();
    *rate = int(info.sampleRate);
    return bytes.mid(int(info.dataOffset), int(info.dataSize));
}

// Writes the sessions into root/dataset and saves the split; returns false when espeak-ng failed.
inline bool writeDataset(const QString &root, int sessions)
{
    const QString guided = root + "/dataset/guided";
    QDir().mkpath(guided);
    const auto add = [&](const ClassRecord &entry, const QString &session, const QByteArray &pcm, int rate) {
        const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fixture::writeBytes(guided + "/" + stem + ".wav", fixture::wavFile(pcm, rate));
        fixture::writeBytes(guided + "/" + stem + ".json",
                            indentedJson(fixture::sidecarFor(stem, entry, session, pcm, rate)));
    };
    for (int s = 0; s < sessions; ++s) {
        const QString session = QString("session-%1").arg(s);
        int rate = 0;
        for (const auto &[entry, word] : {std::pair{fixture::kStop, "stop"}, std::pair{fixture::kGo, "avanti"}}) {
            const QByteArray pcm = speak(root, word, 140 + 10 * s, 40 + 5 * s, &rate);
            if (pcm.isEmpty())
                return false;
            add(entry, session, pcm, rate);
        }
        add(fixture::kSilence, session, fixture::tone(rate * 3 / 2, 1, 1500, 10 + s), rate);
    }
    DatasetIndex index;
    const QString datasetDir = root + "/dataset";
    index.refresh(datasetDir, fixture::kVocabulary, true);
    const SplitStatus status = updateSplitStatus(datasetDir, fixture::kVocabulary, index.records(), true);
    const SplitPreview preview = previewSplit({{70, 15}, 12345, fixture::kVocabulary}, index.records(), true, status,
                                              splitPlanExists(datasetDir));
    return preview.canSave()
        && saveSplit(preview, datasetFingerprint(fixture::kVocabulary, status.loadedRoles, index.records()), datasetDir,
                     "2026-12-13T04:00:00.000Z")
               .ok;
}

// Copies a folder tree, keeping the files' modification times (a split plan's fingerprint covers them).
inline void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.isDir()) {
            copyTree(entry.filePath(), to + "/" + entry.fileName());
        } else if (QFile::copy(entry.filePath(), to + "/" + entry.fileName())) {
            QFile copy(to + "/" + entry.fileName());
            copy.open(QIODevice::ReadWrite);
            copy.setFileTime(entry.lastModified(), QFileDevice::FileModificationTime);
        }
    }
}

} // namespace spoken
