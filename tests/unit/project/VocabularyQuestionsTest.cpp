/*
 * Checks the confirmation texts shown before renaming or removing a vocabulary class. With no
 * samples each text is the bare question. Otherwise a second line gives the sample count, in
 * singular or plural wording, and says what becomes of the recordings and of a model trained
 * earlier.
 */
#include "project/VocabularyQuestions.h"

#include <gtest/gtest.h>

namespace {

TEST(VocabularyQuestions, SayHowManySamplesCarryTheClassAndWhatBecomesOfThem)
{
    // Zero, one and fourteen samples cover the bare question, the singular "1 sample carries"
    // wording and the plural "14 samples carry" wording.
    const struct {
        int samples;
        const char *rename;
        const char *remove;
    } cases[] = {
        {0, "Rename MUSICA to RADIO?", "Remove selected class?"},
        {1,
         "Rename MUSICA to RADIO?\n1 sample carries MUSICA: the recordings are kept and become RADIO samples. A model "
         "trained before the rename no longer matches the vocabulary; press TRAIN afterwards.",
         "Remove selected class?\n1 sample carries MUSICA: the recordings stay on disk, are listed as \"Class missing from "
         "vocabulary\" and are left out of training until the class is added back. A model trained with MUSICA no "
         "longer matches the vocabulary."},
        {14,
         "Rename MUSICA to RADIO?\n14 samples carry MUSICA: the recordings are kept and become RADIO samples. A model "
         "trained before the rename no longer matches the vocabulary; press TRAIN afterwards.",
         "Remove selected class?\n14 samples carry MUSICA: the recordings stay on disk, are listed as \"Class missing from "
         "vocabulary\" and are left out of training until the class is added back. A model trained with MUSICA no "
         "longer matches the vocabulary."},
    };
    for (const auto &c : cases) {
        // The sample count is streamed after each expectation, so a failure names the row that
        // broke.
        EXPECT_EQ(renameClassQuestion("MUSICA", "RADIO", c.samples).toStdString(), c.rename) << c.samples;
        EXPECT_EQ(removeClassQuestion("MUSICA", c.samples).toStdString(), c.remove) << c.samples;
    }
}

} // namespace
