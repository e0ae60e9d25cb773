/*
 * Checks that PcmBlockReader hands out only whole frames. reset sets the frame size in bytes and
 * drops leftovers, append returns the bytes that complete frames and keeps the rest pending, and
 * read drains a QIODevice the same way. Calls within a test are chained, so each one works on
 * bytes left by the one before.
 */
#include "audio/PcmBlockReader.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

TEST(PcmBlockReader, MonoThreeThenFiveBytesGiveTwoThenSix)
{
    PcmBlockReader reader;
    reader.reset(2);
    // With 2-byte frames, "abc" gives "ab" and keeps "c"; the next five bytes join that "c" to
    // make six bytes, which is three whole frames.
    EXPECT_EQ(reader.append("abc", 3), QByteArray("ab"));
    EXPECT_EQ(reader.pendingBytes(), 1);
    EXPECT_EQ(reader.append("defgh", 5), QByteArray("cdefgh"));
    EXPECT_EQ(reader.pendingBytes(), 0);
}

TEST(PcmBlockReader, LessThanAFrameYieldsNothing)
{
    PcmBlockReader reader;
    reader.reset(4);
    EXPECT_TRUE(reader.append("abc", 3).isEmpty());
    EXPECT_EQ(reader.pendingBytes(), 3);
    EXPECT_EQ(reader.append("defgh", 5), QByteArray("abcdefgh"));
    EXPECT_EQ(reader.pendingBytes(), 0);
}

TEST(PcmBlockReader, ResetDropsPendingBytes)
{
    PcmBlockReader reader;
    reader.reset(2);
    reader.append("abc", 3);
    reader.reset(2);
    EXPECT_EQ(reader.pendingBytes(), 0);
    EXPECT_EQ(reader.append("xy", 2), QByteArray("xy"));
}

TEST(PcmBlockReader, ReadsEverythingTheDeviceHolds)
{
    QByteArray source(100001, '\0');
    for (int i = 0; i < source.size(); ++i)
        source[i] = char(i * 7);
    QBuffer device(&source);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    PcmBlockReader reader;
    reader.reset(4);
    // 100001 bytes is one past a multiple of 4, so one read returns all but the last byte and
    // keeps it pending; the device is then empty and a second read returns nothing.
    EXPECT_EQ(reader.read(device), source.left(100000));
    EXPECT_EQ(reader.pendingBytes(), 1);
    EXPECT_TRUE(reader.read(device).isEmpty());
}

} // namespace
