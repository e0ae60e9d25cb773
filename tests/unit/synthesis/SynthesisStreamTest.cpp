// The pieces of a test stream that need no speech engine: where utterances go and when the stream is
// full, the words list, the classes a stream says, and the requests refused before any voice speaks.
#include "synthesis/SynthesisStream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Writes a QString as quoted UTF-8 text for gtest output.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Counts progress calls and always lets the stream go on; a count of 0 shows a refusal came before
// any work.
class CountingObserver : public StreamObserver
{
public:
    bool progress(double, double) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

// A request for the given minutes of stream into outDir. Its classes come from a LAMP command and
// an UNKNOWN class in English, spoken by espeak-ng m3.
StreamRequest requestFor(const QString &outDir, double minutes)
{
    StreamRequest request;
    request.outDir = outDir;
    request.minutes = minutes;
    const QVector<ClassRecord> vocabulary{{QStringLiteral("c1"), QStringLiteral("LAMP"), snx::ClassType::Command},
                                          {QStringLiteral("c2"), QStringLiteral("UNKNOWN"), snx::ClassType::Unknown}};
    request.speech.classes = streamClasses(vocabulary, {}, {QStringLiteral("en")});
    request.speech.voices = {{QStringLiteral("espeak-ng"), QStringLiteral("m3"), 1, -1}};
    return request;
}

} // namespace

TEST(SynthesisStream, UtterancesFollowTheLeadInAndThePausesUntilTheLastSecond)
{
    // kStreamRate is 16000 here, as the 2 s lead-in at 32000 shows, so this stream is 160000
    // samples long.
    StreamCursor cursor(10 * kStreamRate);
    EXPECT_EQ(cursor.position(), 2 * kStreamRate);
    // An 8000-sample utterance followed by a 16000-sample pause: the label covers 32000 to 40000,
    // and the cursor moves to 40000 + 16000 = 56000.
    const StreamLabel first = cursor.place(8000, 16000, QStringLiteral("LAMP"));
    EXPECT_EQ(first.start, 32000);
    EXPECT_EQ(first.end, 40000);
    EXPECT_EQ(first.className, QStringLiteral("LAMP"));
    EXPECT_EQ(cursor.position(), 56000);
    // 10 s stream: an utterance must end at least 1 s before the end.
    EXPECT_TRUE(cursor.fits(160000 - 16000 - 56000));
    // 88000 samples fit and 88001 do not: 160000, less the last 16000, less the position 56000.
    EXPECT_FALSE(cursor.fits(160000 - 16000 - 56000 + 1));
    // A zero pause and an empty class name still give a label, and the cursor moves by the 100
    // samples alone.
    const StreamLabel second = cursor.place(100, 0, QString());
    EXPECT_EQ(second.start, 56000);
    EXPECT_EQ(cursor.position(), 56100);
}

TEST(SynthesisStream, WordsListHasItsHeaderAndFourDecimals)
{
    EXPECT_EQ(wordsTsv({}), QByteArray("# start\tend\tclass (seconds)\n"));
    const QVector<StreamLabel> labels{{32000, 40170, QStringLiteral("LAMP")}, {123456, 130001, QStringLiteral("WINDOW")}};
    // Times are sample indexes over 16000 with four decimals: 40170 gives 2.510625, written
    // 2.5106, and 130001 gives 8.1250625, written 8.1251.
    EXPECT_EQ(wordsTsv(labels), QByteArray("# start\tend\tclass (seconds)\n2.0000\t2.5106\tLAMP\n7.7160\t8.1251\tWINDOW\n"));
}

// Commands keep their vocabulary order, one UNKNOWN comes after them, and the SILENCE background
// is left out. A command says its name in lower case unless the translations give other text, as
// finestra for Window.
TEST(SynthesisStream, SaysEveryCommandClassAndOtherWords)
{
    const QVector<ClassRecord> vocabulary{{QStringLiteral("c1"), QStringLiteral("LAMP"), snx::ClassType::Command},
                                          {QStringLiteral("c2"), QStringLiteral("UNKNOWN"), snx::ClassType::Unknown},
                                          {QStringLiteral("c3"), QStringLiteral("Window"), snx::ClassType::Command},
                                          {QStringLiteral("c4"), QStringLiteral("SILENCE"), snx::ClassType::Background}};
    const QStringList languages{QStringLiteral("it"), QStringLiteral("en")};
    const QVector<ClassSpeech> classes = streamClasses(vocabulary, {{QStringLiteral("Window"), QStringLiteral("finestra")}}, languages);
    ASSERT_EQ(classes.size(), 3);
    EXPECT_EQ(classes[0].entry.id, QStringLiteral("c1"));
    EXPECT_EQ(classes[0].text, QStringLiteral("lamp"));
    EXPECT_EQ(classes[1].entry.name, QStringLiteral("Window"));
    EXPECT_EQ(classes[1].text, QStringLiteral("finestra"));
    EXPECT_EQ(classes[2].entry.type, snx::ClassType::Unknown);
    for (const ClassSpeech &speech : classes) {
        EXPECT_EQ(speech.languages, languages);
        EXPECT_EQ(speech.takes, 1);
    }
}

TEST(SynthesisStream, RefusesBeforeAnyVoiceSpeaks)
{
    QTemporaryDir root;
    const QString fresh = root.filePath(QStringLiteral("fresh"));
    const QString full = root.filePath(QStringLiteral("full"));
    // Only a hidden folder is inside, and the folder still counts as not empty.
    ASSERT_TRUE(QDir().mkpath(full + QStringLiteral("/.hidden")));
    const QString file = root.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    // The empty engine list passed below gives an empty package list in this message.
    const QString noEngine = QStringLiteral("No speech engine is installed (Debian packages: ).");
    const struct {
        QString outDir;
        double minutes;
        QString refusal;
    } cases[] = {
        {fresh, 0.0, QStringLiteral("A stream lasts more than 0 and at most 30 minutes, not 0.")},
        {fresh, -1.0, QStringLiteral("A stream lasts more than 0 and at most 30 minutes, not -1.")},
        {fresh, 30.01, QStringLiteral("A stream lasts more than 0 and at most 30 minutes, not 30.01.")},
        {fresh, std::numeric_limits<double>::quiet_NaN(), QStringLiteral("A stream lasts more than 0 and at most 30 minutes, not nan.")},
        {full, 1.0, QStringLiteral("The output folder is not empty: ") + full},
        {file, 1.0, QStringLiteral("Not a folder: ") + file},
        {QString(), 1.0, QStringLiteral("Not a folder: ")},
        // Accepted so far: the empty list of engines refuses next.
        {fresh, 30.0, noEngine},
        {fresh, 0.001, noEngine},
    };
    // Every case must refuse without calling progress and without creating the fresh folder.
    // Minutes outside more than 0 and at most 30, NaN included, are refused first; 30 and 0.001
    // pass that check.
    for (const auto &c : cases) {
        CountingObserver observer;
        const StreamOutcome outcome = makeStream(requestFor(c.outDir, c.minutes), {}, observer);
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(observer.calls, 0);
        EXPECT_FALSE(QFileInfo::exists(fresh));
    }
    StreamRequest commandless = requestFor(fresh, 1.0);
    // Removing LAMP leaves only UNKNOWN, so no command class is left to say.
    commandless.speech.classes.removeFirst();
    CountingObserver observer;
    EXPECT_EQ(makeStream(commandless, {}, observer).refusal, QStringLiteral("The vocabulary has no command class, and a stream says commands."));
}
