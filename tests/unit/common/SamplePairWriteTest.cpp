/*
 * Runs writeSamplePair, which writes a WAV from a header and PCM together with its JSON sidecar,
 * against folders prepared with a conflicting entry or a missing subfolder. Each row gives the
 * expected outcome, the start of the error text and the exact folder listing afterwards. A refused
 * write must therefore leave either the complete pair or nothing new, and never an orphan WAV.
 */
#include "common/SamplePairWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = SamplePairWrite::Outcome;

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct PairCase {
    const char *name;
    const char *existing;  // an entry made before the write: "x.wav", "x.json" or "x.json->" (a dangling link)
    const char *jsonPath;  // relative to the folder
    Outcome outcome;
    const char *errorStart;
    QStringList left;      // the folder's entries afterwards
};

class PairWrite : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairWrite, LeavesTheWholePairOrNothingNew)
{
    const PairCase &c = GetParam();
    QTemporaryDir dir;
    // For the dangling-link form, "->" is stripped to get the entry name and a link to a
    // never-created "nowhere" is made. An empty string makes no entry at all.
    const QString existing = dir.filePath(QString(c.existing).remove("->"));
    if (QString(c.existing).endsWith("->")) {
        ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), existing));
    } else if (*c.existing) {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    }
    const SamplePairWrite write =
        writeSamplePair(dir.filePath("x.wav"), "RIFF", "pcm", dir.filePath(c.jsonPath), "{}");
    EXPECT_EQ(write.outcome, c.outcome);
    EXPECT_EQ(write.ok(), c.outcome == Outcome::Written);
    // DIR stands for the temporary folder's path, because the error text contains the full
    // destination path.
    if (*c.errorStart)
        EXPECT_TRUE(write.error.startsWith(QString(c.errorStart).replace("DIR", dir.path()))) << write.error.toStdString();
    else
        EXPECT_TRUE(write.error.isEmpty()) << write.error.toStdString();
    EXPECT_FALSE(write.orphanWavLeft);
    EXPECT_EQ(entries(dir.path()), c.left);
    if (c.outcome == Outcome::Written) {
        EXPECT_EQ(contents(dir.filePath("x.wav")), QByteArray("RIFFpcm"));
        EXPECT_EQ(contents(dir.filePath("x.json")), QByteArray("{}"));
    } else if (*c.existing && QFile::exists(existing)) {
        EXPECT_EQ(contents(existing), QByteArray("old"));
    }
}

// When the sidecar name is taken, no WAV is kept either and the error stays empty. When the WAV
// name is taken, the old WAV remains and no sidecar is written.
INSTANTIATE_TEST_SUITE_P(
    SamplePairWrite, PairWrite,
    ::testing::Values(
        PairCase{"Written", "", "x.json", Outcome::Written, "", {"x.json", "x.wav"}},
        PairCase{"SidecarExists", "x.json", "x.json", Outcome::SidecarExists, "", {"x.json"}},
        PairCase{"SidecarIsADanglingLink", "x.json->", "x.json", Outcome::SidecarExists, "", {"x.json"}},
        PairCase{"WavExists", "x.wav", "x.json", Outcome::WavFailed, "Destination already exists: DIR/x.wav",
                 {"x.wav"}},
        PairCase{"SidecarCannotBeCreated", "", "missing/x.json", Outcome::SidecarFailed,
                 "Cannot create DIR/missing/x.json: ", {}}),
    [](const ::testing::TestParamInfo<PairCase> &info) { return std::string(info.param.name); });

} // namespace
