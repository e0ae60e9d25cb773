// What sets the background kinds apart: transients for clicks and typing, a line spectrum at the mains
// frequency for hum, notes for the music-like tones; and another seed gives another clip.
#include "synthesis/BackgroundKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Makes a 32000-sample clip of the named kind, with the random source keyed by both seed and kind
// id; the id must name a known kind, because the lookup result is used directly.
Signal clipOf(const QString &id, quint64 seed)
{
    SynthesisRandom random(seed, id);
    QString described;
    return findBackgroundKind(id)->make(random, 32000, &described);
}

// Peak absolute sample over RMS: sparse clicks give a high ratio and steady noise a low one, while
// a pure sine gives about 1.41.
double crestFactor(const Signal &clip)
{
    double peak = 0.0;
    for (double v : clip)
        peak = std::max(peak, std::abs(v));
    return peak / rmsOf(clip);
}

// Power at one frequency (Goertzel), relative to the clip's power.
double relativePower(const Signal &clip, double frequency)
{
    // Angular frequency per sample at a 16000 Hz rate, so the 32000-sample clips last two seconds.
    const double w = 2.0 * M_PI * frequency / 16000.0;
    double s1 = 0.0, s2 = 0.0;
    for (double v : clip) {
        const double s0 = v + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude of the DFT term at w, taken from the last two filter states after the
    // whole clip.
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    const double rms = rmsOf(clip);
    // Dividing by N squared times the mean power removes clip length and level. A pure sine of
    // amplitude A at this frequency gives (A²N²/4)/(N²·A²/2) = 0.5.
    return power / (double(clip.size()) * double(clip.size()) * rms * rms);
}

} // namespace

TEST(BackgroundKinds, ClicksAndTypingAreTransientsAndNoiseIsNot)
{
    // Crest bounds: clicks must reach 8 and typing 5, white noise must stay at or below 5.5 and
    // hum at or below 4. The 1e9 upper bound leaves the transient kinds without a practical cap.
    const struct {
        const char *id;
        double lowest, highest;
    } cases[] = {{"clicks", 8.0, 1e9}, {"keyboard", 5.0, 1e9}, {"white", 0.0, 5.5}, {"hum", 0.0, 4.0}};
    for (const auto &c : cases)
        for (quint64 seed : {1u, 2u, 3u}) {
            const double crest = crestFactor(clipOf(QLatin1String(c.id), seed));
            EXPECT_TRUE(crest >= c.lowest && crest <= c.highest) << c.id << " seed " << seed << " crest " << crest;
        }
}

TEST(BackgroundKinds, HumIsALineAtTheMainsFrequency)
{
    for (quint64 seed : {1u, 2u, 3u, 4u}) {
        const Signal hum = clipOf(QStringLiteral("hum"), seed);
        // Either mains frequency may be drawn, so the larger of the 50 Hz and 60 Hz lines is used.
        // It must be a hundred times the power at 77 Hz and a hundred times white noise's power at
        // 50 Hz for the same seed.
        const double mains = std::max(relativePower(hum, 50.0), relativePower(hum, 60.0));
        EXPECT_GT(mains, 100.0 * relativePower(hum, 77.0)) << seed;
        EXPECT_GT(mains, 100.0 * relativePower(clipOf(QStringLiteral("white"), seed), 50.0)) << seed;
    }
}

TEST(BackgroundKinds, TonesAreMoreTonalThanNoise)
{
    // A note's harmonics stand far above the spectrum around them; white noise has no such line.
    auto strongestLine = [](const Signal &clip) {
        double best = 0.0;
        // Scans 100 to 2700 Hz in 2 Hz steps and keeps the strongest relative power found.
        for (double f = 100.0; f < 2700.0; f += 2.0)
            best = std::max(best, relativePower(clip, f));
        return best;
    };
    for (quint64 seed : {1u, 2u})
        EXPECT_GT(strongestLine(clipOf(QStringLiteral("tones"), seed)), 20.0 * strongestLine(clipOf(QStringLiteral("white"), seed))) << seed;
}

TEST(BackgroundKinds, AnotherSeedGivesAnotherClip)
{
    // The digital kind and the kinds made of speech are left out; only the others must change with
    // the seed.
    for (const BackgroundKind &kind : backgroundKinds())
        if (kind.id != QLatin1String("digital") && !kind.madeOfSpeech())
            EXPECT_NE(clipOf(kind.id, 1), clipOf(kind.id, 2)) << kind.id.toStdString();
}

// A word as a tone burst of its own frequency, a second long, with silence around it.
Signal toneWord(double frequency)
{
    // 24000 samples at 16000 Hz is 1.5 s. The tone fills samples 4000 to 19999, which is one
    // second, leaving a quarter second of silence on each side.
    Signal word(24000, 0.0);
    for (int n = 4000; n < 20000; ++n)
        word[size_t(n)] = 0.5 * std::sin(2.0 * M_PI * frequency * n / 16000.0);
    return word;
}

Signal babbleOf(const QVector<Signal> &words, quint64 seed, QString *described)
{
    SynthesisRandom random(seed, QStringLiteral("babble"));
    // Each call builds a fresh random source keyed by the seed and "babble", so two calls with one
    // seed are expected to give the same clip and description.
    return findBackgroundKind(QStringLiteral("babble"))->mix(words, random, 32000, described);
}

TEST(BackgroundKinds, BabbleOverlapsTheWordsAtALowLevel)
{
    const BackgroundKind *babble = findBackgroundKind(QStringLiteral("babble"));
    ASSERT_NE(babble, nullptr);
    EXPECT_TRUE(babble->madeOfSpeech());
    EXPECT_FALSE(defaultBackgroundKindIds().contains(QStringLiteral("babble")));
    // The defaults must hold exactly one kind fewer than the full list and must not contain
    // babble.
    EXPECT_EQ(defaultBackgroundKindIds().size() + 1, backgroundKindIds().size());

    const QVector<Signal> words{toneWord(300.0), toneWord(700.0), toneWord(1100.0), toneWord(1700.0), toneWord(2300.0)};
    for (quint64 seed : {1u, 2u, 3u, 4u}) {
        QString described, again;
        const Signal clip = babbleOf(words, seed, &described);
        ASSERT_EQ(clip.size(), 32000u);
        EXPECT_EQ(clip, babbleOf(words, seed, &again));
        EXPECT_EQ(described, again);
        EXPECT_TRUE(described.startsWith(QStringLiteral("speech babble of 5 words "))) << described.toStdString();
        const double rmsDb = 20.0 * std::log10(rmsOf(clip));
        // The words peak at 0.5, about -9 dB for a steady sine, so an RMS between -55.5 and -34.5
        // dB means they are mixed far below their own level.
        EXPECT_TRUE(rmsDb >= -55.5 && rmsDb <= -34.5) << rmsDb;
        // Five one-second words in two seconds overlap: several are heard at once somewhere.
        int heardAtOnce = 0;
        // 32 windows of 1000 samples (62.5 ms) each. A word counts as heard in a window when its
        // tone's relative power there passes 0.01.
        for (int at = 0; at < 32000; at += 1000) {
            const Signal window(clip.begin() + at, clip.begin() + std::min(32000, at + 1000));
            int heard = 0;
            for (double f : {300.0, 700.0, 1100.0, 1700.0, 2300.0})
                heard += relativePower(window, f) > 0.01;
            heardAtOnce = std::max(heardAtOnce, heard);
        }
        EXPECT_GE(heardAtOnce, 2) << seed;
    }
    QString one, two;
    EXPECT_NE(babbleOf(words, 1, &one), babbleOf(words, 2, &two));
    QString none;
    // With no words to mix, the clip must be pure silence.
    const Signal silent = babbleOf({}, 1, &none);
    EXPECT_EQ(rmsOf(silent), 0.0);
}
