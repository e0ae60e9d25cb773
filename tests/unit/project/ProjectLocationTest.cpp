/*
 * Tests projectFolder, which joins a workspace and a project name into a folder path, and the
 * helpers for the five path fields. projectFolder checks the workspace first and then the name,
 * reporting either failure through a message and an empty result. proposedPathFields fills and
 * moves path fields as the project folder changes. pathFieldsDifferFromDefaults and cleanedPath
 * compare and normalize path spellings.
 */
#include "project/ProjectLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kWorkspaceMessage = "Select an existing absolute workspace directory first.";
const QString kNameMessage = "Enter a project name valid as a Windows folder name.";

struct NameCase {
    const char *name;
    bool valid;
};

// Lets gtest print each parameter as the name in quotes and its expected outcome instead of raw
// bytes.
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << '"' << c.name << '"' << (c.valid ? " valid" : " refused");
}

class ProjectNameTest : public ::testing::TestWithParam<NameCase>
{
};

// A valid name gives workspace/trimmed name with an empty message. An invalid one gives an empty
// folder and the name message.
TEST_P(ProjectNameTest, SameRuleOnEveryPlatform)
{
    QTemporaryDir workspace;
    QString message;
    const QString name = QString::fromUtf8(GetParam().name);
    const QString folder = projectFolder(workspace.path(), name, &message);
    if (GetParam().valid) {
        EXPECT_EQ(folder, workspace.path() + "/" + name.trimmed());
        EXPECT_TRUE(message.isEmpty());
    } else {
        EXPECT_TRUE(folder.isEmpty());
        EXPECT_EQ(message, kNameMessage);
    }
}

// Windows folder-name rules apply on every platform. Device names are refused in any case and with
// any extension ("Com1.txt", "NUL.tar.gz"). "COM10", "console" and "Nullo" pass because they only
// start with a device name. Trailing dots, reserved characters and control characters are refused.
// Test names use the index because names contain characters gtest rejects.
INSTANTIATE_TEST_SUITE_P(
    Names, ProjectNameTest,
    ::testing::Values(NameCase{"P", true}, NameCase{"  My project  ", true}, NameCase{"COM10", true},
                      NameCase{"console", true}, NameCase{"Nullo", true}, NameCase{"v1.2", true},
                      NameCase{"", false}, NameCase{"   ", false}, NameCase{".", false}, NameCase{"..", false},
                      NameCase{"name.", false}, NameCase{"a:b", false}, NameCase{"a<b", false},
                      NameCase{"a>b", false}, NameCase{"a\"b", false}, NameCase{"a/b", false},
                      NameCase{"a\\b", false}, NameCase{"a|b", false}, NameCase{"a?b", false},
                      NameCase{"a*b", false}, NameCase{"a\tb", false}, NameCase{"a\x1f" "b", false},
                      NameCase{"aux", false}, NameCase{"AuX", false}, NameCase{"Com1.txt", false},
                      NameCase{"lpt9", false}, NameCase{"NUL.tar.gz", false}, NameCase{"con", false},
                      NameCase{"prn.", false}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return "case" + std::to_string(info.index); });

TEST(ProjectFolderTest, WorkspaceMustBeAnExistingAbsoluteDirectory)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Empty, blank, relative, missing and regular-file workspaces all fail with the same workspace
    // message.
    for (const QString &workspace : {QString(), QString("  "), QString("relative/folder"), dir.filePath("missing"),
                                     dir.filePath("file")}) {
        QString message;
        EXPECT_TRUE(projectFolder(workspace, "P", &message).isEmpty()) << workspace.toStdString();
        EXPECT_EQ(message, kWorkspaceMessage);
    }
    // The workspace is checked before the name.
    QString message;
    // "aux" is an invalid name, yet the workspace message wins, proving the order of the checks.
    EXPECT_TRUE(projectFolder("", "aux", &message).isEmpty());
    EXPECT_EQ(message, kWorkspaceMessage);
}

TEST(ProjectFolderTest, WorkspaceTextIsTrimmedAndCleaned)
{
    QTemporaryDir dir;
    QString message;
    // Surrounding blanks, a doubled slash, "." and a trailing slash are removed from the
    // workspace. Blanks are trimmed from the name.
    EXPECT_EQ(projectFolder("  " + dir.path() + "//./  ", " P ", &message), dir.path() + "/P");
}

PathFields fields(const QString &dataset, const QString &cache, const QString &temporary,
                  const QString &checkpoints, const QString &reports)
{
    return {{"dataset", dataset}, {"cache", cache}, {"temporary", temporary}, {"checkpoints", checkpoints},
            {"reports", reports}};
}

PathFields defaultsUnder(const QString &folder)
{
    return fields(folder + "/dataset", folder + "/cache", folder + "/temporary", folder + "/checkpoints",
                  folder + "/reports");
}

// Blank fields count as defaults. Spellings that clean to the default path, such as a trailing
// slash, "//", blanks or "x/..", are not a difference.
TEST(DefaultPathsTest, EmptyFieldsAndEquivalentSpellingsDoNotDiffer)
{
    EXPECT_FALSE(pathFieldsDifferFromDefaults(fields("", " ", "", "", ""), "/w/P"));
    EXPECT_FALSE(pathFieldsDifferFromDefaults(
        fields("/w/P/dataset/", "/w//P/cache", " /w/P/temporary ", "/w/P/x/../checkpoints", ""), "/w/P"));
    EXPECT_TRUE(pathFieldsDifferFromDefaults(fields("", "", "", "", "/data/reports"), "/w/P"));
}

TEST(DefaultPathsTest, EmptyFieldsTakeTheDefaults)
{
    EXPECT_EQ(proposedPathFields(fields("", "", "", "", ""), "/w/P", "", false), defaultsUnder("/w/P"));
}

// Fields still equal to the earlier proposal under /w/A move to /w/B. The typed /fast/cache stays,
// and the empty reports field is filled.
TEST(DefaultPathsTest, FieldsFollowingTheLastProposalMoveAndTypedPathsStay)
{
    PathFields current = defaultsUnder("/w/A");
    current["cache"] = "/fast/cache";
    current["reports"] = "";
    PathFields expected = defaultsUnder("/w/B");
    expected["cache"] = "/fast/cache";
    EXPECT_EQ(proposedPathFields(current, "/w/B", "/w/A", false), expected);
    // Without an earlier proposal nothing that is filled in moves.
    PathFields kept = current;
    kept["reports"] = "/w/B/reports";
    EXPECT_EQ(proposedPathFields(current, "/w/B", "", false), kept);
}

TEST(DefaultPathsTest, ReplaceAllOverwritesTypedPaths)
{
    PathFields current = fields("/d", "/c", "/t", "/k", "/r");
    // With replaceAll set to true, every typed path is overwritten by the defaults.
    EXPECT_EQ(proposedPathFields(current, "/w/P", "", true), defaultsUnder("/w/P"));
}

TEST(DefaultPathsTest, ProposalsUseNativeSeparators)
{
    const PathFields proposed = proposedPathFields(fields("", "", "", "", ""), "/w/P", "", false);
    // On Windows the proposed fields hold backslashes. Elsewhere toNativeSeparators leaves "/"
    // unchanged.
    EXPECT_EQ(proposed["dataset"], QDir::toNativeSeparators("/w/P/dataset"));
}

TEST(CleanedPathTest, ConvertsAndCleans)
{
    // An empty input stays empty. Native separators are turned back into "/" before cleaning.
    EXPECT_EQ(cleanedPath(""), QString());
    EXPECT_EQ(cleanedPath("/a//b/./c/../d/"), QString("/a/b/d"));
    EXPECT_EQ(cleanedPath(QDir::toNativeSeparators("/a/b")), QString("/a/b"));
}

} // namespace
