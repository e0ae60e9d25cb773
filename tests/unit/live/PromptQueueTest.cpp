/*
 * Tests for PromptQueue, which hands out one prompt class id per draw. A round is the vocabulary's
 * Command records, shuffled by std::mt19937 seeded from the SeedSource, and current() reports the
 * last id drawn. Unknown and Background records are never drawn. An empty vocabulary of commands
 * gives an empty id, and clear() discards the round in progress.
 */
#include "live/PromptQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Records are id, display name and class type. Only the Command ones may be drawn.
const ClassRecord kGo{"c-go", "AVANTI", snx::ClassType::Command};
const ClassRecord kStop{"c-stop", "STOP", snx::ClassType::Command};
const ClassRecord kLeft{"c-left", "SINISTRA", snx::ClassType::Command};
const ClassRecord kUnknown{"c-unknown", "UNKNOWN", snx::ClassType::Unknown};
const ClassRecord kSilence{"c-silence", "SILENCE", snx::ClassType::Background};

// Seeds 1, 2, 3, ... one per round.
PromptQueue::SeedSource counting()
{
    // The mutable capture keeps a counter, so each call returns the next number, starting at 1.
    return [next = quint32(0)]() mutable { return ++next; };
}

} // namespace

TEST(PromptQueue, EveryCommandOncePerRoundAndNeverTwiceInARow)
{
    const QVector<QVector<ClassRecord>> vocabularies{{kGo, kUnknown, kStop, kSilence}, {kGo, kStop, kLeft}};
    for (const QVector<ClassRecord> &vocabulary : vocabularies) {
        // The first vocabulary mixes two commands with UNKNOWN and SILENCE, and the second has
        // three commands.
        const int commands = vocabulary.size() == 4 ? 2 : 3;
        PromptQueue queue(counting());
        QString previous;
        for (int round = 0; round < 200; ++round) {
            QStringList drawn;
            for (int i = 0; i < commands; ++i) {
                const QString id = queue.draw(vocabulary);
                // previous carries over between rounds, so the first draw of a new round must also
                // differ from the last draw of the round before.
                EXPECT_NE(id, previous) << "round " << round;
                EXPECT_EQ(queue.current(), id);
                drawn << id;
                previous = id;
            }
            drawn.sort();
            QStringList expected;
            for (const ClassRecord &record : vocabulary)
                if (record.type == snx::ClassType::Command)
                    expected << record.id;
            expected.sort();
            EXPECT_EQ(drawn, expected) << "round " << round;
        }
    }
}

TEST(PromptQueue, RoundIsTheCommandsShuffledByMersenneTwisterWithItsSeed)
{
    const QVector<ClassRecord> vocabulary{kGo, kStop, kLeft, kUnknown};
    // 4000000000 lies above the signed 32-bit range and checks that the whole quint32 seed is
    // used.
    for (quint32 seed : {7u, 12345u, 4000000000u}) {
        // Expected order: command ids in vocabulary order with UNKNOWN skipped, shuffled once with
        // a generator seeded by seed.
        std::vector<QString> expected{kGo.id, kStop.id, kLeft.id};
        std::mt19937 generator(seed);
        std::shuffle(expected.begin(), expected.end(), generator);
        PromptQueue queue([seed] { return seed; });
        for (const QString &id : expected)
            EXPECT_EQ(queue.draw(vocabulary), id) << seed;
    }
}

TEST(PromptQueue, SingleCommandEveryTimeAndNoCommandNothing)
{
    PromptQueue queue(counting());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(queue.draw({kUnknown, kStop, kSilence}), kStop.id);
    EXPECT_EQ(queue.draw({kUnknown, kSilence}), QString());
    EXPECT_EQ(queue.current(), QString());
}

TEST(PromptQueue, ClearForgetsTheRound)
{
    // A constant seed makes a rebuilt round identical to the one cleared.
    PromptQueue queue([] { return 1u; });
    const QString first = queue.draw({kGo, kStop, kLeft});
    queue.clear();
    EXPECT_EQ(queue.current(), QString());
    // The same seed gives the same round again from its start.
    EXPECT_EQ(queue.draw({kGo, kStop, kLeft}), first);
}
