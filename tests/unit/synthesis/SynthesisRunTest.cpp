// The synthesis run stopped by Cancel or by an engine failure: only whole pairs on disk, every written
// sample reported, and the reason given; and the pieces the run is made of (word filter, backgrounds).
#include "synthesis/BackgroundKinds.h"
#include "synthesis/SynthesisRun.h"
#include "synthesis/WordLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes a QString as its UTF-8 text in double quotes, the hook gtest looks for when printing a
// value.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// LAMP and QUIET with 3 takes each, and one espeak-ng voice m3 with 3 profiles: 3 speakers times 6
// takes gives the 18 samples checked below.
SynthesisRequest twoClassRequest(const QString &datasetDir)
{
    SynthesisRequest request;
    request.datasetDir = datasetDir;
    request.classes = {{{QStringLiteral("c-lamp"), QStringLiteral("LAMP"), snx::ClassType::Command}, QStringLiteral("lamp"), {QStringLiteral("en")}, 3},
                       {{QStringLiteral("c-quiet"), QStringLiteral("QUIET"), snx::ClassType::Background}, {}, {}, 3}};
    request.voices = {{QStringLiteral("espeak-ng"), QStringLiteral("m3"), 3, -1}};
    return request;
}

// Cancels once `limit` samples are written.
class CancellingObserver : public SynthesisObserver
{
public:
    // progress returns false once limit samples have been reported through written, and the run
    // takes that as Cancel. With a limit of 4, the call after the fourth sample stops it.
    explicit CancellingObserver(int limit) : m_limit(limit) {}
    bool progress(int, int, const QString &) override { return m_written < m_limit; }
    void written(const SynthesizedSample &) override { ++m_written; }

private:
    int m_limit;
    int m_written = 0;
};

// Names of the files in the dataset's guided folder that match pattern, sorted by name.
QStringList guidedFiles(const QString &datasetDir, const QString &pattern)
{
    return QDir(datasetDir + QStringLiteral("/guided")).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

// Plans against detectVoices, so it speaks with the espeak-ng installed on this machine.
TEST(SynthesisRun, CancelLeavesOnlyTheWholePairsItReports)
{
    QTemporaryDir dataset;
    const SynthesisRequest request = twoClassRequest(dataset.path());
    const SynthesisPlan plan = planSynthesis(request, detectVoices());
    ASSERT_EQ(plan.refusal, QString());
    ASSERT_EQ(plan.total(), 18);
    CancellingObserver observer(4);
    const SynthesisOutcome outcome = runSynthesis(request, plan, observer);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.stopReason, QStringLiteral("Cancelled"));
    ASSERT_EQ(outcome.written.size(), 4);
    const QStringList wavs = guidedFiles(dataset.path(), QStringLiteral("*.wav"));
    const QStringList sidecars = guidedFiles(dataset.path(), QStringLiteral("*.json"));
    // There must be exactly as many wav and json files as reported samples, and each reported
    // sample must have both. That leaves no half pair and no unreported file.
    ASSERT_EQ(wavs.size(), 4);
    ASSERT_EQ(sidecars.size(), 4);
    for (const SynthesizedSample &sample : outcome.written) {
        EXPECT_TRUE(wavs.contains(sample.sampleId + QStringLiteral(".wav")));
        EXPECT_TRUE(sidecars.contains(sample.sampleId + QStringLiteral(".json")));
    }
    // No temporary or backup file may survive the cancel either.
    EXPECT_TRUE(QDir(dataset.path() + QStringLiteral("/guided")).entryList({QStringLiteral("*.tmp"), QStringLiteral("*~")}).isEmpty());
}

// An espeak-ng first on PATH that speaks `limit` times and then fails, as an engine that breaks during
// a run does.
class BreakingEspeak
{
public:
    // The script keeps its call count in a file in m_dir. It passes the first limit calls on to
    // /usr/bin/espeak-ng; after that it prints broken on stderr and exits with 3.
    explicit BreakingEspeak(int limit) : m_oldPath(qgetenv("PATH"))
    {
        const QString script = m_dir.path() + QStringLiteral("/espeak-ng");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\nn=$(cat '%1/count' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '%1/count'\n"
                                  "[ $n -le %2 ] || { echo broken >&2; exit 3; }\nexec /usr/bin/espeak-ng \"$@\"\n")
                       .arg(m_dir.path()).arg(limit).toUtf8());
        file.close();
        // Owner execute permission lets a PATH lookup run the script.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Put first on PATH so the script shadows the real engine. The destructor puts the old
        // value back, and only then are m_dir and its script removed.
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
    }
    ~BreakingEspeak() { qputenv("PATH", m_oldPath); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Two voices, m3 and f2, each with one profile and last field 0, give two speakers of 6 samples.
// The plan is made before the broken engine is installed.
TEST(SynthesisRun, AnEngineThatFailsMidRunStopsAfterTheWholePairsBefore)
{
    QTemporaryDir dataset;
    SynthesisRequest request = twoClassRequest(dataset.path());
    request.voices = {{QStringLiteral("espeak-ng"), QStringLiteral("m3"), 1, 0}, {QStringLiteral("espeak-ng"), QStringLiteral("f2"), 1, 0}};
    const SynthesisPlan plan = planSynthesis(request, detectVoices());
    ASSERT_EQ(plan.refusal, QString());
    // One worker: two voice checks and the three takes of the first speaker succeed, the second speaker's
    // first take fails.
    const BreakingEspeak engine(5);
    CancellingObserver observer(1000);
    // The last argument 1 is the single worker, so engine calls come in a fixed order and the
    // sixth call, the first to fail, is always f2's first take.
    const SynthesisOutcome outcome = runSynthesis(request, plan, observer, 1);
    EXPECT_EQ(outcome.refusal, QString());
    EXPECT_FALSE(outcome.cancelled);
    // The reason names the failing speaker, then the engine error with its stderr text; startsWith
    // leaves room for what follows.
    EXPECT_TRUE(outcome.stopReason.startsWith(QStringLiteral("espeak-ng f2 profile 0: Voice espeak-ng:f2 cannot say \"lamp\": espeak-ng failed: broken"))) << outcome.stopReason.toStdString();
    // The six written samples are all of m3's: three LAMP takes and three QUIET takes, though only
    // five engine calls succeeded.
    ASSERT_EQ(outcome.written.size(), 6);
    EXPECT_EQ(guidedFiles(dataset.path(), QStringLiteral("*.wav")).size(), 6);
    EXPECT_EQ(guidedFiles(dataset.path(), QStringLiteral("*.json")).size(), 6);
    for (const SynthesizedSample &sample : outcome.written)
        EXPECT_EQ(sample.speaker, QStringLiteral("espeak-ng m3 profile 0"));
}

// With commands Lamp and windows, lamps and camp are one edit from lamp and window is one from
// windows, so all three are dropped. Paris and abc are dropped too, and the repeated garden is
// kept once.
TEST(WordLists, WordsCloseToACommandAndOddWordsAreLeftOut)
{
    const QVector<SpokenWord> words{{QStringLiteral("lamps"), QStringLiteral("en")},   {QStringLiteral("camp"), QStringLiteral("en")},
                                    {QStringLiteral("garden"), QStringLiteral("en")},  {QStringLiteral("window"), QStringLiteral("en")},
                                    {QStringLiteral("Paris"), QStringLiteral("en")},   {QStringLiteral("abc"), QStringLiteral("en")},
                                    {QStringLiteral("elephants"), QStringLiteral("en")}, {QStringLiteral("garden"), QStringLiteral("en")}};
    const UnknownWords split = splitUnknownWords(words, {QStringLiteral("Lamp"), QStringLiteral("windows")});
    QStringList kept;
    for (const SpokenWord &w : split.heard + split.unheard)
        kept << w.text;
    kept.sort();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("elephants"), QStringLiteral("garden")}));
}

// Edit distance counts single-letter insertions, deletions and substitutions. flaw to lawn deletes
// f and appends n, giving 2, and an empty string is as far from abc as abc is long.
TEST(WordLists, EditDistance)
{
    const struct {
        const char *a, *b;
        int distance;
    } cases[] = {{"", "", 0}, {"lamp", "lamp", 0}, {"lamp", "lamps", 1}, {"lamp", "camp", 1},
                 {"kitten", "sitting", 3}, {"", "abc", 3}, {"abc", "", 3}, {"flaw", "lawn", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(editDistance(QLatin1String(c.a), QLatin1String(c.b)), c.distance) << c.a << " " << c.b;
}

// Every kind not made of speech must give a clip of exactly the asked length. It must give the
// same samples and description for the same seed and kind id, and an RMS level within a set band.
TEST(BackgroundKinds, EachKindGivesAClipAtItsLevelAndTheSameClipForTheSameSeed)
{
    for (const BackgroundKind &kind : backgroundKinds()) {
        if (kind.madeOfSpeech())
            continue; // made from a speaker's words: BackgroundKindsTest
        // Two generators with the same seed 5 and kind id, so the second make must repeat the
        // first.
        SynthesisRandom first(5, kind.id), second(5, kind.id);
        QString described, again;
        const Signal clip = kind.make(first, 32000, &described);
        ASSERT_EQ(clip.size(), 32000u) << kind.id.toStdString();
        EXPECT_EQ(clip, kind.make(second, 32000, &again)) << kind.id.toStdString();
        EXPECT_EQ(described, again);
        // Level in dB of the RMS against an amplitude of 1. digital must be near silence, under
        // -90 dB, and the others must lie between -75.5 and -39.5 dB.
        const double rmsDb = 20.0 * std::log10(rmsOf(clip));
        if (kind.id == QLatin1String("digital"))
            EXPECT_LT(rmsDb, -90.0);
        else
            EXPECT_TRUE(rmsDb >= -75.5 && rmsDb <= -39.5) << kind.id.toStdString() << " " << rmsDb;
    }
}
