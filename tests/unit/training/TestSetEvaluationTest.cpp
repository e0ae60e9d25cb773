/*
 * Tests evaluateTestSet, which decides each active TEST-role clip of a dataset with a loaded model
 * and tallies the results overall and per session. The expected tallies come from running the same
 * engine on the same audio through decide, so they follow whatever the model predicts. Further
 * tests cover the errors for data it cannot evaluate, cancellation through the progress callback,
 * and writing, reading and summarising a TestEvaluation beside a model package.
 */
#include "DatasetFixture.h"
#include "ModelPackageFixture.h"
#include "audio/WavCodec.h"
#include "dataset/SessionRoles.h"
#include "engine/snx.h"
#include "models/ModelLoading.h"
#include "training/TestSetEvaluation.h"

#include <gtest/gtest.h>

namespace {

const QString kUtc = QStringLiteral("2026-03-04T05:06:07Z");

// A three-class model and the dataset's view of its classes.
struct Fixture {
    // GO and HALT are command classes and NOISE is the background class.
    fixture::Package package = fixture::package(fixture::classRecords({"GO", "HALT", "NOISE"},
                                                                       {"command", "command", "background"}),
                                                11);
    LoadedModel model;
    QVector<ClassRecord> classes;
    fixture::Dataset dataset;

    Fixture()
    {
        snx::Recognizer recognizer;
        // classes is taken from the loaded model, so the dataset labels clips exactly as the model
        // names them.
        model = installModel(recognizer, package.clipModel, package.metadataBytes(), "/runs/r/model");
        classes = model.classRecords();
    }
    // Writes the session role map into the dataset folder, where evaluateTestSet looks up which
    // sessions are TEST.
    void roles(const SessionRoleMap &map) const { writeSessionRoles(map, dataset.dir()); }
};

// What the engine decides for a clip, for comparison.
snx::VoiceCommandResult decide(const LoadedModel &model, const QByteArray &pcm)
{
    snx::Recognizer recognizer;
    installModel(recognizer, model.clipModel, model.metadataBytes, "reference");
    const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
    return recognizer.classifyPcm16(samples.data(), samples.size());
}

TEST(TestSetEvaluation, DecidesEveryActiveTestClipAndGroupsBySession)
{
    Fixture f;
    f.roles({{"train-1", "train"}, {"val-1", "validation"}, {"test-1", "test"}, {"test-2", "test"}});
    struct Clip { int cls; QString session; int seed; };
    // Three TEST clips in test-1 (two of class 0, one of class 1) and one clip of class 2 in
    // test-2.
    const QVector<Clip> tested{{0, "test-1", 1}, {0, "test-1", 2}, {1, "test-1", 3}, {2, "test-2", 4}};
    TestTally expected;
    QVector<QVector<int>> confusion(3, QVector<int>(3, 0));
    for (const Clip &clip : tested) {
        // The third argument is 3000 times (seed mod 3 plus 1): seeds 1, 2, 3 and 4 give 6000,
        // 9000, 3000 and 6000.
        const QByteArray pcm = fixture::tone(32000, 1, 3000 * (clip.seed % 3 + 1), clip.seed);
        const QString stem = f.dataset.add(f.classes[clip.cls], clip.session, pcm);
        if (clip.session == "test-2")
            f.dataset.editSidecar(stem, "device", "");
        const snx::VoiceCommandResult result = decide(f.model, pcm);
        const bool correct = int(result.classIndex) == clip.cls;
        // Rows are the true class and columns the predicted class index.
        ++confusion[clip.cls][int(result.classIndex)];
        expected.correct += correct;
        expected.correctAccepted += correct && result.accepted;
        expected.wrongAccepts += !correct && result.accepted;
    }
    f.dataset.add(f.classes[0], "train-1", fixture::tone(32000, 1, 8000, 7));   // TRAIN: not read
    f.dataset.add(f.classes[1], "val-1", fixture::tone(32000, 1, 8000, 8));     // VALIDATION: not read
    // An excluded clip in a TEST session must not be decided.
    const QString excluded = f.dataset.add(f.classes[0], "test-2", fixture::tone(32000, 1, 8000, 9));
    f.dataset.editSidecar(excluded, "excluded", true);
    f.dataset.add({"other-id", "RADIO", snx::ClassType::Command}, "test-2", fixture::tone(32000, 1, 8000, 10)); // unknown class

    int reports = 0;
    // total stays 4, so neither extra test-2 clip counts, and done runs 1 to 4 in order. Returning
    // true lets evaluation go on.
    const TestSetOutcome outcome = evaluateTestSet(f.model, f.dataset.dir(), kUtc, [&reports](int done, int total) {
        EXPECT_EQ(done, ++reports);
        EXPECT_EQ(total, 4);
        return true;
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    const TestEvaluation &e = outcome.evaluation;
    EXPECT_EQ(reports, 4);
    EXPECT_EQ(e.classes, QStringList({"GO", "HALT", "NOISE"}));
    EXPECT_EQ(e.confusion, confusion);
    EXPECT_EQ(e.total.clips, 4);
    // NOISE is the background class, so only the three GO and HALT clips count as commands.
    EXPECT_EQ(e.total.commands, 3);
    EXPECT_EQ(e.total.correct, expected.correct);
    EXPECT_EQ(e.total.correctAccepted, expected.correctAccepted);
    EXPECT_EQ(e.total.wrongAccepts, expected.wrongAccepts);
    EXPECT_EQ(e.skipped, 1);
    EXPECT_EQ(e.weightsSha256, f.model.clipModelSha256());
    EXPECT_EQ(e.createdUtc, kUtc);
    // The threshold is compared as 0.95f widened to double, which differs from the double 0.95.
    EXPECT_DOUBLE_EQ(e.threshold, double(0.95f));
    ASSERT_EQ(e.sessions.size(), 2);
    // Sessions come in order, test-1 first, with the device name the fixture writes into its
    // sidecars.
    EXPECT_EQ(e.sessions[0].device, "Test microphone");
    EXPECT_EQ(e.sessions[0].session, "test-1");
    EXPECT_EQ(e.sessions[0].clips, 3);
    EXPECT_EQ(e.sessions[0].commands, 3);
    EXPECT_EQ(e.sessions[1].device, "Unspecified");
    EXPECT_EQ(e.sessions[1].clips, 1);
    EXPECT_EQ(e.sessions[1].commands, 0);
}

TEST(TestSetEvaluation, RefusesWhatItCannotEvaluate)
{
    struct Case {
        const char *name;
        // Each case sets up a fresh Fixture. errorStart is the prefix the error must begin with,
        // so the last case checks only the clip name.
        std::function<void(Fixture &)> setUp;
        QString errorStart;
    };
    const QVector<Case> cases{
        {"no TEST session",
         [](Fixture &f) {
             f.roles({{"s", "train"}});
             f.dataset.add(f.classes[0], "s", fixture::tone(32000));
         },
         "No TEST samples of the model's classes."},
        {"unreadable roles", [](Fixture &f) { fixture::writeBytes(f.dataset.dir() + "/session_roles.json", "[1]"); },
         "Cannot read the session roles of the dataset."},
        {"a TEST clip that is not 2 s",
         [](Fixture &f) {
             f.roles({{"s", "test"}});
             // This clip, stem "short", holds 16000 samples where the others hold 32000, and the
             // error must name it.
             f.dataset.add(f.classes[0], "s", fixture::tone(16000), 16000, 1, "short");
         },
         "short: requires PCM16 mono 16 kHz, exactly 2 s"},
        {"a TEST clip whose WAV changed",
         [](Fixture &f) {
             f.roles({{"s", "test"}});
             f.dataset.add(f.classes[0], "s", fixture::tone(32000), 16000, 1, "changed");
             // The WAV is rewritten after the clip was added, so its content no longer matches
             // what was stored for it.
             fixture::writeBytes(f.dataset.wavPath("changed"), fixture::wavFile(fixture::tone(32000, 1, 100)));
         },
         "changed: "},
    };
    for (const Case &c : cases) {
        Fixture f;
        c.setUp(f);
        const TestSetOutcome outcome = evaluateTestSet(f.model, f.dataset.dir(), kUtc);
        EXPECT_FALSE(outcome.ok()) << c.name;
        EXPECT_TRUE(outcome.error.startsWith(c.errorStart)) << c.name << ": " << outcome.error.toStdString();
    }
}

TEST(TestSetEvaluation, CancelStopsAfterTheCurrentClip)
{
    Fixture f;
    f.roles({{"s", "test"}});
    for (int i = 0; i < 3; ++i)
        f.dataset.add(f.classes[0], "s", fixture::tone(32000, 1, 8000, i));
    int calls = 0;
    // The callback returns true on its first call and false on its second, so evaluation stops
    // after the second of three clips and reports cancelled instead of a result.
    const TestSetOutcome outcome = evaluateTestSet(f.model, f.dataset.dir(), kUtc, [&calls](int, int) {
        return ++calls < 2;
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(calls, 2);
}

TEST(TestSetEvaluation, StoredBesideThePackageForItsWeightsOnly)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("run/model");
    QDir().mkpath(package);
    TestEvaluation evaluation;
    // 64 characters, the length of a hex SHA-256 digest.
    evaluation.weightsSha256 = QString(64, 'a');
    evaluation.createdUtc = kUtc;
    evaluation.classes = QStringList{"GO", "NOISE"};
    evaluation.confusion = {{2, 1}, {0, 3}};
    // The counts are clips 6, correct 5, commands 3, correctAccepted 2 and wrongAccepts 1, as the
    // summary below shows.
    evaluation.total = {"", "", 6, 5, 3, 2, 1};
    evaluation.sessions = {{"Mic", "s1", 6, 5, 3, 2, 1}};
    evaluation.skipped = 2;
    QString error;
    ASSERT_TRUE(writeTestEvaluation(package, evaluation, &error)) << error.toStdString();
    // The file sits in the package's parent folder, run, not inside model.
    EXPECT_EQ(testEvaluationPath(package), dir.filePath("run/test_evaluation.json"));

    TestEvaluation read;
    ASSERT_TRUE(readTestEvaluation(package, QString(64, 'a'), &read));
    EXPECT_EQ(testEvaluationJson(read), testEvaluationJson(evaluation));
    // A stored evaluation is read back only for the weights hash it was written with.
    EXPECT_FALSE(readTestEvaluation(package, QString(64, 'b'), &read)); // another model's weights
    EXPECT_FALSE(readTestEvaluation(dir.filePath("elsewhere/model"), QString(64, 'a'), &read));
    // 5 / 6 is correct over clips and 2 / 3 is correctAccepted over commands. The 95% comes from
    // the threshold left at its default.
    EXPECT_EQ(testEvaluationSummary(evaluation),
              "TEST (held-out): top-1 5 / 6 | commands accepted-correct 2 / 3 at 95%, wrong accepts 1");
}

} // namespace
