/*
 * Covers reading, checking and writing the dataset's session roles file. parseSessionRoles applies
 * the content rules to text. readSessionRoles adds a size limit and refuses symbolic links, while
 * treating a missing file as an empty valid map. writeSessionRoles writes sorted, indented JSON
 * and refuses to write through a link. writeBytes and readBytes are small file helpers shared by
 * the tests.
 */
#include "dataset/SessionRoles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // In a void helper, ASSERT only returns from the helper, so the calling test goes on after a
    // failed write.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An unopenable file reads as an empty array, so comparisons fail instead of erroring.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SessionRolesTest, FileContentRules)
{
    struct Case {
        const char *json;
        bool valid;
    };
    // Rules as listed: schema must be the number 1 (1.0 is accepted, but "1", 1.5 and 2 are not).
    // roles must be an object with non-empty keys whose values are lowercase train, validation or
    // test. Extra top-level keys are allowed, and non-objects or malformed text are refused.
    const Case cases[] = {
        {R"({"schema": 1, "roles": {}})", true},
        {R"({"schema": 1, "roles": {"s1": "train", "s2": "validation", "s3": "test"}, "extra": 5})", true},
        {R"({"schema": 1.0, "roles": {"s1": "test"}})", true},
        {R"({"schema": 1, "roles": {"s1": "Train"}})", false},
        {R"({"schema": 1, "roles": {"s1": "TEST"}})", false},
        {R"({"schema": 1, "roles": {"s1": "unassigned"}})", false},
        {R"({"schema": 1, "roles": {"s1": ""}})", false},
        {R"({"schema": 1, "roles": {"": "train"}})", false},
        {R"({"schema": 1, "roles": {"s1": 0}})", false},
        {R"({"schema": 1, "roles": {"s1": ["train"]}})", false},
        {R"({"schema": 2, "roles": {}})", false},
        {R"({"schema": "1", "roles": {}})", false},
        {R"({"schema": 1.5, "roles": {}})", false},
        {R"({"roles": {}})", false},
        {R"({"schema": 1})", false},
        {R"({"schema": 1, "roles": []})", false},
        {R"({"schema": 1, "roles": null})", false},
        {R"([{"schema": 1, "roles": {}}])", false},
        {R"({"schema": 1, "roles": {})", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseSessionRoles(c.json).valid, c.valid) << c.json;

    const SessionRoles parsed = parseSessionRoles(R"({"schema": 1, "roles": {"b": "test", "a": "train"}})");
    // Roles come back ordered by session key, whatever the order in the file.
    EXPECT_EQ(parsed.roles, (SessionRoleMap{{"a", "train"}, {"b", "test"}}));
    // A file that breaks any rule yields no roles at all, not the valid part.
    EXPECT_TRUE(parseSessionRoles(R"({"schema": 1, "roles": {"s1": "Train"}})").roles.isEmpty());
}

TEST(SessionRolesTest, RoleIndicesFollowTheNameOrder)
{
    // A role's index is its position in splitRoleNames. Matching is case-sensitive, and anything
    // else gives -1.
    EXPECT_EQ(splitRoleNames(), (QStringList{"train", "validation", "test"}));
    EXPECT_EQ(splitRoleIndex("train"), 0);
    EXPECT_EQ(splitRoleIndex("validation"), 1);
    EXPECT_EQ(splitRoleIndex("test"), 2);
    EXPECT_EQ(splitRoleIndex("Train"), -1);
    EXPECT_EQ(splitRoleIndex(""), -1);
}

TEST(SessionRolesTest, ReadingTheDatasetFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = sessionRolesPath(dir.path());
    EXPECT_EQ(path, dir.path() + "/session_roles.json");

    // A missing file means no roles assigned and is valid, but an empty dataset path is not.
    const SessionRoles missing = readSessionRoles(dir.path());
    EXPECT_TRUE(missing.valid);
    EXPECT_TRUE(missing.roles.isEmpty());
    EXPECT_FALSE(readSessionRoles(QString()).valid);

    // Exactly 4 MiB is read; one byte more is refused unread.
    QByteArray padded = R"({"schema": 1, "roles": {"s": "test"}})";
    // Spaces after the object keep the JSON valid, so only the size differs between the two
    // writes.
    padded.append(QByteArray(int(kMaxSessionRolesBytes) - padded.size(), ' '));
    writeBytes(path, padded);
    EXPECT_TRUE(readSessionRoles(dir.path()).valid);
    writeBytes(path, padded + " ");
    EXPECT_FALSE(readSessionRoles(dir.path()).valid);

    QFile::remove(path);
    const QString target = dir.filePath("elsewhere.json");
    writeBytes(target, R"({"schema": 1, "roles": {}})");
    // A link at the roles path is refused even though its target holds valid roles.
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_FALSE(readSessionRoles(dir.path()).valid);
    QFile::remove(path);
    // A dangling link is also refused rather than read as a missing file.
    ASSERT_TRUE(QFile::link(dir.filePath("dangling.json"), path));
    EXPECT_FALSE(readSessionRoles(dir.path()).valid);
}

TEST(SessionRolesTest, WritingRoundTripsAndRefusesLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SessionRoleMap roles = {{"s2", "validation"}, {"s1", "train"}};
    const DatasetFileWrite written = writeSessionRoles(roles, dir.path());
    EXPECT_TRUE(written.ok);
    EXPECT_TRUE(written.warning.isEmpty());
    EXPECT_EQ(written.log, "Session roles saved: " + sessionRolesPath(dir.path()));
    // The written form has sorted keys, four-space indentation and a final newline.
    EXPECT_EQ(readBytes(sessionRolesPath(dir.path())),
              QByteArray("{\n    \"roles\": {\n        \"s1\": \"train\",\n        \"s2\": \"validation\"\n"
                         "    },\n    \"schema\": 1\n}\n"));
    const SessionRoles read = readSessionRoles(dir.path());
    EXPECT_TRUE(read.valid);
    EXPECT_EQ(read.roles, roles);

    // A missing directory fails without a warning and is not created.
    const DatasetFileWrite noDirectory = writeSessionRoles(roles, dir.filePath("absent"));
    EXPECT_FALSE(noDirectory.ok);
    EXPECT_TRUE(noDirectory.warning.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("absent")));

    QTemporaryDir linked;
    const QString target = linked.filePath("target.json");
    writeBytes(target, "keep");
    // Writing through a link is refused with a warning, and the link's target keeps its bytes.
    ASSERT_TRUE(QFile::link(target, sessionRolesPath(linked.path())));
    const DatasetFileWrite refused = writeSessionRoles(roles, linked.path());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.warning, "Refusing to write a symbolic link.");
    EXPECT_EQ(readBytes(target), "keep");
}

} // namespace
