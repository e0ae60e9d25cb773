/*
 * Checks vocabularyMismatchText, which compares a model's class records with the project's and
 * describes each difference. Changes are listed in one sentence wrapped in a fixed lead-in and a
 * hint to retrain. A matching vocabulary gives an empty string.
 */
#include "models/VocabularyMatch.h"

#include <gtest/gtest.h>

namespace {

// Class records are id, name and type. A record with the same id but a different name counts as
// renamed, not as removed plus added.
const ClassRecord kMusica{"c1", "MUSICA", snx::ClassType::Command};
const ClassRecord kStop{"c2", "STOP", snx::ClassType::Command};
const ClassRecord kSilence{"c3", "SILENCE", snx::ClassType::Background};

struct MatchCase {
    const char *name;
    QVector<ClassRecord> project;
    const char *changes; // nullptr: the model matches
};

TEST(VocabularyMatch, SaysWhichClassesDifferByName)
{
    const QVector<ClassRecord> model{kMusica, kStop, kSilence};
    // Two changes are joined with "; " in class order. A reorder of the same records is reported
    // as one phrase instead of per-class changes.
    const MatchCase cases[] = {
        {"same vocabulary", model, nullptr},
        {"renamed", {{"c1", "RADIO", snx::ClassType::Command}, kStop, kSilence}, "MUSICA renamed to RADIO"},
        {"removed", {kMusica, kSilence}, "STOP removed from the project"},
        {"added", {kMusica, kStop, kSilence, {"c4", "AVANTI", snx::ClassType::Command}}, "AVANTI added to the project"},
        {"type changed", {kMusica, kStop, {"c3", "SILENCE", snx::ClassType::Unknown}}, "SILENCE changed from background to unknown"},
        {"reordered", {kStop, kMusica, kSilence}, "classes in another order"},
        {"renamed and removed", {{"c1", "RADIO", snx::ClassType::Command}, kSilence},
         "MUSICA renamed to RADIO; STOP removed from the project"},
    };
    for (const MatchCase &c : cases) {
        const QString text = vocabularyMismatchText(model, c.project);
        if (!c.changes) {
            EXPECT_TRUE(text.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(text, QString("The loaded model does not match the project's vocabulary: %1. Press TRAIN to build a "
                                "model for this vocabulary.")
                            .arg(c.changes))
            << c.name;
    }
}

} // namespace
