// The checks a synthesis request passes before anything is written, against a description of the engines
// found (no process runs), and the spread of voices over the roles.
#include "synthesis/SynthesisPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// The two classes the baseline request uses: a command, which is spoken, and a background, which
// gets no text or languages.
const ClassRecord kLamp{QStringLiteral("c-lamp"), QStringLiteral("LAMP"), snx::ClassType::Command};
const ClassRecord kQuiet{QStringLiteral("c-quiet"), QStringLiteral("QUIET"), snx::ClassType::Background};

// Describes three engines as detection would report them, without running any. espeak-ng has
// voices m1 to m4 and flite has slt, and festival is never installed. An absent engine lists no
// voices. Each name must be known to findSpeechEngine, since its result is dereferenced.
QVector<EngineVoices> engines(bool espeak, bool flite)
{
    return {{*findSpeechEngine(QStringLiteral("espeak-ng")), espeak, espeak ? QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("m4")} : QStringList()},
            {*findSpeechEngine(QStringLiteral("flite")), flite, flite ? QStringList{QStringLiteral("slt")} : QStringList()},
            {*findSpeechEngine(QStringLiteral("festival")), false, {}}};
}

// A request that passes every check: LAMP said as lamp in English twice, QUIET once, and one
// espeak-ng voice m1 with one profile, which makes one speaker and 3 samples. Each refusal case
// below changes one thing in it.
SynthesisRequest request(const QString &datasetDir)
{
    SynthesisRequest r;
    r.datasetDir = datasetDir;
    r.classes = {{kLamp, QStringLiteral("lamp"), {QStringLiteral("en")}, 2}, {kQuiet, {}, {}, 1}};
    r.voices = {{QStringLiteral("espeak-ng"), QStringLiteral("m1"), 1, -1}};
    return r;
}

} // namespace

TEST(SynthesisPlan, RefusalsNameWhatIsWrong)
{
    QTemporaryDir dataset;
    // Each case holds a captureless lambda, converted to a plain function pointer, that changes
    // the baseline. It also says which of espeak-ng and flite are installed and gives the exact
    // refusal expected. The no-dataset row leaves its refusal empty because its message is built
    // in the loop.
    const struct Case {
        const char *name;
        void (*change)(SynthesisRequest &);
        bool espeak, flite;
        QString refusal;
    } cases[] = {
        {"fine", [](SynthesisRequest &) {}, true, false, QString()},
        {"unsaved", [](SynthesisRequest &r) { r.projectSaved = false; }, true, false,
         QStringLiteral("Save the project before synthesizing samples.")},
        {"no dataset", [](SynthesisRequest &r) { r.datasetDir += QStringLiteral("/missing"); }, true, false, QString()},
        {"no engine", [](SynthesisRequest &) {}, false, false,
         QStringLiteral("No speech engine is installed (Debian packages: espeak-ng, flite, festival).")},
        {"engine missing", [](SynthesisRequest &r) { r.voices = {{QStringLiteral("festival"), QStringLiteral("kal_diphone"), 1, -1}}; },
         true, false, QStringLiteral("festival is not installed (Debian package festival).")},
        {"unknown voice", [](SynthesisRequest &r) { r.voices[0].voice = QStringLiteral("zz"); }, true, false,
         QStringLiteral("espeak-ng has no voice zz on this machine.")},
        {"no voice", [](SynthesisRequest &r) { r.voices.clear(); }, true, true, QStringLiteral("Select at least one voice.")},
        {"empty text", [](SynthesisRequest &r) { r.classes[0].text = QStringLiteral("  "); }, true, false,
         QStringLiteral("Enter the text to speak for LAMP.")},
        {"no kinds", [](SynthesisRequest &r) { r.backgroundKinds.clear(); }, true, false,
         QStringLiteral("Choose at least one background kind for QUIET.")},
        {"no takes", [](SynthesisRequest &r) { r.classes[0].takes = r.classes[1].takes = 0; }, true, false,
         QStringLiteral("Nothing to synthesize: every class has 0 takes.")},
    };
    for (const Case &c : cases) {
        SynthesisRequest r = request(dataset.path());
        c.change(r);
        const SynthesisPlan plan = planSynthesis(r, engines(c.espeak, c.flite));
        // The no-dataset message ends with the path after the change, the temporary folder plus
        // /missing, so it is built from r rather than written in the table.
        const QString expected = QLatin1String(c.name) == QLatin1String("no dataset")
                                     ? QStringLiteral("The dataset directory is not writable: ") + r.datasetDir
                                     : c.refusal;
        EXPECT_EQ(plan.refusal.toStdString(), expected.toStdString()) << c.name;
        // A refused plan must have no speakers and an accepted one at least one.
        EXPECT_EQ(plan.speakers.isEmpty(), !expected.isEmpty()) << c.name;
    }
}

// Four espeak-ng voices with 3 profiles each and flite slt with 2 give 14 speakers. Each speaker
// says LAMP twice and QUIET once, so 42 samples. With disjoint voices, every profile of a voice
// stays in one role, and the 50/25/25 spread splits the four espeak-ng voices 2, 1 and 1.
TEST(SynthesisPlan, DisjointVoicesKeepEveryProfileOfAVoiceInOneRole)
{
    QTemporaryDir dataset;
    SynthesisRequest r = request(dataset.path());
    r.voices.clear();
    for (const char *voice : {"m1", "m2", "m3", "m4"})
        r.voices.append({QStringLiteral("espeak-ng"), QLatin1String(voice), 3, -1});
    // slt's last field is 2, and the test expects both of its profiles in role 2.
    r.voices.append({QStringLiteral("flite"), QStringLiteral("slt"), 2, 2});
    r.spread = {{50, 25, 25}};
    const SynthesisPlan plan = planSynthesis(r, engines(true, true));
    ASSERT_EQ(plan.refusal, QString());
    ASSERT_EQ(plan.speakers.size(), 14);
    EXPECT_EQ(plan.total(), 14 * 3);
    // Keyed by engine and voice joined with nothing between, as in fliteslt.
    std::map<QString, std::set<int>> rolesOfVoice;
    std::vector<int> voicesPerRole(3, 0);
    for (const SynthesisSpeaker &speaker : plan.speakers)
        rolesOfVoice[speaker.engine + speaker.voice].insert(speaker.role);
    for (const auto &[voice, roles] : rolesOfVoice) {
        EXPECT_EQ(roles.size(), 1u) << voice.toStdString();
        // Only espeak-ng voices are counted per role; slt is checked on its own below.
        if (voice.startsWith(QLatin1String("espeak")))
            ++voicesPerRole[size_t(*roles.begin())];
    }
    EXPECT_EQ(voicesPerRole, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(rolesOfVoice[QStringLiteral("fliteslt")], std::set<int>{2});

    // Without disjoint voices, the spread applies to the 12 espeak-ng speakers one by one: 50, 25
    // and 25 percent of 12 are 6, 3 and 3, whatever voice each belongs to.
    r.disjointVoices = false;
    const SynthesisPlan mixed = planSynthesis(r, engines(true, true));
    std::vector<int> speakersPerRole(3, 0);
    for (const SynthesisSpeaker &speaker : mixed.speakers)
        if (speaker.engine == QLatin1String("espeak-ng"))
            ++speakersPerRole[size_t(speaker.role)];
    EXPECT_EQ(speakersPerRole, (std::vector<int>{6, 3, 3}));
}

// Six made-up collections, each a syllab folder of empty ogg files, act as installed recordings.
// heard counts the ones the test expects to be used.
TEST(SynthesisPlan, HumanSpeechCountsTheTakesOfTheCollectionsThatAreNotHeldOut)
{
    // Recordings need only exist to be counted: casa and albero, and lamp, too close to the command.
    QTemporaryDir root;
    const QStringList languages{QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("cc"), QStringLiteral("dd"),
                                QStringLiteral("ee"), QStringLiteral("ff")};
    int heard = 0;
    for (const QString &language : languages) {
        const QString folder = root.filePath(QStringLiteral("usr/share/klettres/%1/syllab").arg(language));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char *word : {"casa", "albero", "lamp"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(word) + QStringLiteral(".ogg"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A collection counts as heard when the hash of klettres/ plus its name is not a multiple
        // of 4; the rest are held out.
        heard += textHash(QStringLiteral("klettres/") + language) % 4 != 0;
    }
    // The six names must fall on both sides of the hold-out, or one branch would go unchecked.
    ASSERT_GT(heard, 0);
    ASSERT_LT(heard, languages.size());
    const ClassRecord unknown{QStringLiteral("c-unknown"), QStringLiteral("UNKNOWN"), snx::ClassType::Unknown};
    SynthesisRequest r = request(root.path());
    // An UNKNOWN class with no text, English and 5 takes adds 5 samples for the one speaker.
    r.classes.append({unknown, {}, {QStringLiteral("en")}, 5});
    r.humanSpeechRoot = root.path();
    EXPECT_EQ(synthesisSampleCount(r), 8); // one speaker: 2 + 1 + 5
    const double without = synthesisEstimateSeconds(r);
    r.humanSpeech = true;
    EXPECT_EQ(synthesisSampleCount(r), 8 + 2 * heard); // each collection says its two usable recordings
    EXPECT_GT(synthesisEstimateSeconds(r), without);
}
