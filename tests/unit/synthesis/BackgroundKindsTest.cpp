// What sets the background kinds apart: transients for clicks and typing, a line spectrum at the mains
// frequency for hum, notes for the music-like tones; and another seed gives another clip.
#include "synthesis/BackgroundKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

Signal clipOf(const QString &id, quint64 seed)
{
    SynthesisRandom random(seed, id);
    QString described;
    return findBackgroundKind(id)->make(random, 32000, &described);
}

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
    const double w = 2.0 * M_PI * frequency / 16000.0;
    double s1 = 0.0, s2 = 0.0;
    for (double v : clip) {
        const double s0 = v + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    const double rms = rmsOf(clip);
    return power / (double(clip.size()) * double(clip.size()) * rms * rms);
}

} // namespace

TEST(BackgroundKinds, ClicksAndTypingAreTransientsAndNoiseIsNot)
{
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
        for (double f = 100.0; f < 2700.0; f += 2.0)
            best = std::max(best, relativePower(clip, f));
        return best;
    };
    for (quint64 seed : {1u, 2u})
        EXPECT_GT(strongestLine(clipOf(QStringLiteral("tones"), seed)), 20.0 * strongestLine(clipOf(QStringLiteral("white"), seed))) << seed;
}

TEST(BackgroundKinds, AnotherSeedGivesAnotherClip)
{
    for (const BackgroundKind &kind : backgroundKinds())
        if (kind.id != QLatin1String("digital"))
            EXPECT_NE(clipOf(kind.id, 1), clipOf(kind.id, 2)) << kind.id.toStdString();
}
