/*
 * Scores a loaded model on the dataset's held-out TEST sessions. testClips selects the active TEST
 * samples whose class the model knows. evaluateTestSet runs each clip through a fresh recognizer
 * and adds it to a confusion matrix, an overall tally and a per-device, per-session tally.
 * testEvaluationSummary turns the overall tally into one line. Any unreadable or misshaped clip
 * aborts the whole run, with its stem in the error.
 */
#include "training/TestSetEvaluation.h"

#include "audio/WavCodec.h"
#include "dataset/DatasetIndex.h"
#include "dataset/SampleVerification.h"
#include "dataset/SessionRoles.h"
#include "engine/snx.h"
#include "models/ModelLoading.h"

#include <QMap>

#include <exception>
#include <utility>

namespace {

// An active TEST clip with what the tallies need.
struct TestClip {
    // Points into the records vector given to testClips, so that vector must outlive the clip.
    const SampleRecord *record;
    int classIndex;
    QString device;
    QString session;
};

QVector<TestClip> testClips(const QVector<SampleRecord> &records, const SessionRoleMap &roles,
                            const QVector<ClassRecord> &classes, int *skipped)
{
    QVector<TestClip> clips;
    for (const SampleRecord &record : records) {
        const QString session = sidecarText(record.sidecar.sessionId);
        // Excluded samples and samples outside TEST sessions are passed over without counting as
        // skipped.
        if (record.sidecar.isExcluded() || roles.value(session) != QLatin1String("test"))
            continue;
        const QString classId = sidecarText(record.sidecar.classId);
        int index = -1;
        for (int i = 0; i < classes.size() && index < 0; ++i)
            if (classes[i].id == classId)
                index = i;
        // A TEST sample whose class the model lacks, or that is not active, counts as skipped.
        if (index < 0 || recordState(record) != RecordState::Active) {
            ++*skipped;
            continue;
        }
        const QString device = sidecarText(record.sidecar.device);
        // Empty device names are grouped under "Unspecified".
        clips.push_back({&record, index, device.isEmpty() ? QStringLiteral("Unspecified") : device, session});
    }
    return clips;
}

void count(TestTally &tally, bool command, bool correct, bool accepted)
{
    ++tally.clips;
    // The bools add as 0 or 1: a correct accepted clip raises correct and correctAccepted, and a
    // wrong accepted one raises wrongAccepts.
    tally.correct += correct;
    tally.commands += command;
    tally.correctAccepted += correct && accepted;
    tally.wrongAccepts += !correct && accepted;
}

} // namespace

TestSetOutcome evaluateTestSet(const LoadedModel &model, const QString &datasetDir, const QString &createdUtc,
                               const DatasetProgress &progress)
{
    TestSetOutcome outcome;
    snx::Recognizer recognizer;
    try {
        installModel(recognizer, model.clipModel, model.metadataBytes, model.sourceLabel);
    } catch (const std::exception &error) {
        outcome.error = QString::fromStdString(error.what());
        return outcome;
    }
    const SessionRoles roles = readSessionRoles(datasetDir);
    if (!roles.valid) {
        outcome.error = QStringLiteral("Cannot read the session roles of the dataset.");
        return outcome;
    }
    const QVector<ClassRecord> classes = model.classRecords();
    DatasetIndex index;
    // The index is built against the model's own class records.
    index.refresh(datasetDir, classes, false);
    TestEvaluation &evaluation = outcome.evaluation;
    const QVector<TestClip> clips = testClips(index.records(), roles.roles, classes, &evaluation.skipped);
    // skipped is already filled even when this error returns.
    if (clips.isEmpty()) {
        outcome.error = QStringLiteral("No TEST samples of the model's classes. Reserve a session for TEST, record it, "
                                       "then press Evaluate TEST.");
        return outcome;
    }
    evaluation.weightsSha256 = model.clipModelSha256();
    evaluation.createdUtc = createdUtc;
    // The acceptance threshold is whatever the installed model gave the recognizer.
    evaluation.threshold = recognizer.streamConfig().threshold;
    for (const ClassRecord &record : classes)
        evaluation.classes << record.name;
    evaluation.confusion = QVector<QVector<int>>(classes.size(), QVector<int>(classes.size(), 0));
    QMap<std::pair<QString, QString>, TestTally> sessions;
    for (int i = 0; i < clips.size(); ++i) {
        const TestClip &clip = clips[i];
        PcmClip pcm;
        QString error;
        if (!readCheckedSample(*clip.record, &pcm, &error)) {
            outcome.error = clip.record->stem + QStringLiteral(": ") + error;
            return outcome;
        }
        // Each clip must match the recognizer's sample rate, be mono and hold exactly kClipSamples
        // frames; anything else stops the evaluation rather than skipping the clip.
        if (pcm.sampleRate != quint32(snx::kSampleRate) || pcm.channels != 1 || pcm.frameCount() != snx::kClipSamples) {
            outcome.error = clip.record->stem + QStringLiteral(": requires PCM16 mono 16 kHz, exactly 2 s");
            return outcome;
        }
        const std::vector<std::int16_t> samples = decodePcm16(pcm.pcm.constData(), pcm.pcm.size());
        const snx::VoiceCommandResult result = recognizer.classifyPcm16(samples.data(), samples.size());
        const int predicted = int(result.classIndex);
        const bool correct = predicted == clip.classIndex;
        const bool command = classes[clip.classIndex].type == snx::ClassType::Command;
        // Rows are the true class, columns the predicted one.
        ++evaluation.confusion[clip.classIndex][predicted];
        count(evaluation.total, command, correct, result.accepted);
        // QMap keeps the groups ordered by device, then session, and that is the order of sessions
        // at the end.
        TestTally &group = sessions[{clip.device, clip.session}];
        group.device = clip.device;
        group.session = clip.session;
        count(group, command, correct, result.accepted);
        // Progress counts finished clips, e.g. 3 of 12 after the third; a false return cancels and
        // leaves the partial tallies in the outcome.
        if (!reportProgress(progress, i + 1, clips.size())) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    evaluation.sessions = sessions.values().toVector();
    return outcome;
}

QString testEvaluationSummary(const TestEvaluation &evaluation)
{
    const TestTally &total = evaluation.total;
    // A threshold of 0.95 prints as 95 and 0.875 as 87.5, since 'g' with four digits drops
    // trailing zeros.
    return QStringLiteral("TEST (held-out): top-1 %1 / %2 | commands accepted-correct %3 / %4 at %5%, wrong accepts %6")
        .arg(total.correct)
        .arg(total.clips)
        .arg(total.correctAccepted)
        .arg(total.commands)
        .arg(QString::number(evaluation.threshold * 100.0, 'g', 4))
        .arg(total.wrongAccepts);
}
