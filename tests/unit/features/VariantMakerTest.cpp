/*
 * Tests how augmentation variants are made from a source clip. variantSeed hashes the sample id
 * with the variant number and a user seed, and drawVariant turns that seed into gain, shift, speed
 * and background-offset draws in a fixed order. makeVariant produces a mono variant plus a record
 * of what it applied, optionally mixing in a background from a library, and refuses bad sources,
 * parameters and libraries with exact messages. Helpers pack and unpack little-endian interleaved
 * PCM16, make seeded uniform noise and sum normalised energy. Library stands in for a background
 * store and logs every read in order.
 */
#include "features/VariantMaker.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cmath>
#include <random>

namespace {

// Interleaves frame by frame, each sample as two bytes with the low byte first; the frame count
// comes from channels[0].
PcmClip clipOf(const std::vector<std::vector<qint16>> &channels, quint32 rate)
{
    PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = quint32(channels.size());
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const auto &channel : channels) {
            clip.pcm.append(char(quint16(channel[i]) & 0xff));
            clip.pcm.append(char(quint16(channel[i]) >> 8));
        }
    return clip;
}

// Sample i of a channel starts at byte (i × channels + channel) × 2 and is rebuilt from its low
// and high bytes.
std::vector<qint16> samplesOf(const PcmClip &clip, quint32 channel = 0)
{
    std::vector<qint16> out;
    const auto *p = reinterpret_cast<const unsigned char *>(clip.pcm.constData());
    for (qint64 i = 0; i < clip.frameCount(); ++i) {
        const qint64 at = (i * clip.channels + channel) * 2;
        out.push_back(qint16(quint16(p[at] | (p[at + 1] << 8))));
    }
    return out;
}

// Uniform integers in [-amplitude, amplitude] from a seeded generator, so every clip is
// repeatable.
std::vector<qint16> noise(std::size_t count, int amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    std::vector<qint16> out(count);
    for (qint16 &v : out)
        v = qint16(value(random));
    return out;
}

// Sum of squared normalised samples; the ratio of two such sums gives a power ratio for SNR
// checks.
double energy(const std::vector<qint16> &samples)
{
    double sum = 0.0;
    for (qint16 s : samples)
        sum += (s / 32768.0) * (s / 32768.0);
    return sum;
}

// Builds a source with role "train" that is not a background class.
VariantSource trainSource(const PcmClip &clip, const QString &id = "7d3b9a40-1c2e-4f5a-8b6c-9d0e1f2a3b4c")
{
    return {id, "train", false, clip};
}

// Background recordings held in memory, counting the reads.
struct Library {
    QMap<QString, PcmClip> clips;
    QMap<QString, QString> failures;
    QStringList reads;

    // Ids are the clip keys followed by the failure keys, both in QMap key order. The reader logs
    // each id, then fails with the stored message or copies the stored clip. The lambda captures
    // this, so the Library must outlive the returned library.
    BackgroundLibrary library()
    {
        return {clips.keys() + failures.keys(), [this](const QString &id, PcmClip *clip, QString *error) {
                    reads.append(id);
                    if (failures.contains(id)) {
                        *error = failures.value(id);
                        return false;
                    }
                    *clip = clips.value(id);
                    return true;
                }};
    }
};

TEST(VariantSeed, FnvOfTheIdWithVariantAndUserSeed)
{
    // An empty id leaves the FNV-1a offset basis unchanged.
    EXPECT_EQ(variantSeed("", 0, 0), 0x811C9DC5u);
    EXPECT_EQ(variantSeed("a", 0, 0), 0xE40C292Cu);
    EXPECT_EQ(variantSeed("foobar", 0, 0), 0xBF9CF968u);
    // The variant number times 0x9E3779B9 is XORed in; variant 2 gives 0x3C6EF372 modulo 2^32.
    EXPECT_EQ(variantSeed("foobar", 1, 0), 0xBF9CF968u ^ 0x9E3779B9u);
    EXPECT_EQ(variantSeed("foobar", 2, 0), 0xBF9CF968u ^ 0x3C6EF372u);
    // The user seed is XORed in last.
    EXPECT_EQ(variantSeed("foobar", 2, 12345), 0xBF9CF968u ^ 0x3C6EF372u ^ 12345u);
    // UTF-8 bytes, not UTF-16 code units.
    EXPECT_EQ(variantSeed(QString::fromUtf8("\xc3\xa9"), 0, 0), ((0x811C9DC5u ^ 0xC3u) * 16777619u ^ 0xA9u) * 16777619u);
}

TEST(VariantDraws, MersenneTwisterOutputsInOrder)
{
    // The first outputs of the standard MT19937 seeded with 5489.
    const double u1 = 3499211612.0 / 4294967296.0;
    const double u2 = 581869302.0 / 4294967296.0;
    const double u3 = 3890346734.0 / 4294967296.0;
    const double u4 = 3586334585.0 / 4294967296.0;
    AugmentationSettings settings;
    settings.gainDb = 24;
    settings.shiftMs = 500;
    settings.speedPercent = 20;
    // Each draw takes the next output divided by 2^32 as u, in the order gain, shift, speed,
    // background offset; the first three map 2u - 1 onto their symmetric ranges.
    VariantDraws draws = drawVariant(5489, settings, true);
    EXPECT_EQ(draws.gainDb, (2 * u1 - 1) * 24);
    EXPECT_EQ(draws.shiftMs, (2 * u2 - 1) * 500);
    EXPECT_EQ(draws.speed, 1 + (2 * u3 - 1) * 20 / 100);
    EXPECT_EQ(draws.backgroundOffset, u4);
    // With background mixing off, the offset is 0.
    EXPECT_EQ(drawVariant(5489, settings, false).backgroundOffset, 0.0);
}

TEST(MakeVariant, ZeroRangesReturnChannelOneUnchanged)
{
    AugmentationSettings settings;
    // With every range zero, the variant must be the first channel alone, bit for bit, at the
    // source rate.
    settings.gainDb = settings.shiftMs = settings.speedPercent = 0;
    const std::vector<qint16> first = noise(22050, 32768, 1);
    const PcmClip stereo = clipOf({first, noise(22050, 1000, 2)}, 22050);
    QString error;
    const auto variant = makeVariant(trainSource(stereo), settings, 1, {}, &error);
    ASSERT_TRUE(variant) << error.toStdString();
    EXPECT_EQ(variant->clip.channels, 1u);
    EXPECT_EQ(variant->clip.sampleRate, 22050u);
    EXPECT_EQ(samplesOf(variant->clip), first);
    EXPECT_EQ(variant->record.gainDb, 0.0);
    EXPECT_EQ(variant->record.shiftMs, 0.0);
    EXPECT_EQ(variant->record.speed, 1.0);
    EXPECT_EQ(variant->record.clippedSamples, 0u);
    // RMS is sqrt(energy / sample count) of the output.
    EXPECT_NEAR(variant->record.rms, std::sqrt(energy(first) / first.size()), 1e-12);
}

TEST(MakeVariant, ReproducibleAndDifferentPerVariantNumber)
{
    const PcmClip clip = clipOf({noise(16000, 8000, 3)}, 16000);
    const AugmentationSettings settings;
    QString error;
    const auto a = makeVariant(trainSource(clip), settings, 1, {}, &error);
    const auto b = makeVariant(trainSource(clip), settings, 1, {}, &error);
    const auto c = makeVariant(trainSource(clip), settings, 2, {}, &error);
    ASSERT_TRUE(a && b && c);
    // The same source and variant number give identical PCM and an identical JSON record.
    EXPECT_EQ(a->clip.pcm, b->clip.pcm);
    EXPECT_EQ(a->record.toJson(), b->record.toJson());
    // Variant 2 changes the seed and every one of the three draws.
    EXPECT_NE(a->clip.pcm, c->clip.pcm);
    EXPECT_NE(a->record.seed, c->record.seed);
    EXPECT_NE(a->record.gainDb, c->record.gainDb);
    EXPECT_NE(a->record.shiftMs, c->record.shiftMs);
    EXPECT_NE(a->record.speed, c->record.speed);
}

TEST(MakeVariant, ShiftFillsTheUncoveredEndWithSilence)
{
    AugmentationSettings settings;
    settings.gainDb = settings.speedPercent = 0;
    settings.shiftMs = 500;
    const PcmClip clip = clipOf({std::vector<qint16>(16000, 12000)}, 16000);
    QString error;
    const auto variant = makeVariant(trainSource(clip), settings, 1, {}, &error);
    ASSERT_TRUE(variant) << error.toStdString();
    const std::vector<qint16> out = samplesOf(variant->clip);
    // 16 samples per millisecond at 16 kHz; at least 100 samples of shift ensures the two end
    // samples land on different sides of the shift.
    const double shiftSamples = 16.0 * variant->record.shiftMs;
    ASSERT_GT(std::fabs(shiftSamples), 100.0);
    // Samples read from before the start (positive shift) or past the end (negative shift) are zero.
    const std::size_t silent = shiftSamples > 0 ? 0 : out.size() - 1;
    const std::size_t kept = shiftSamples > 0 ? out.size() - 1 : 0;
    EXPECT_EQ(out[silent], 0);
    EXPECT_EQ(out[kept], 12000);
}

TEST(MakeVariant, LoudSourceCountsClippingAndKeepsRmsAtMostOne)
{
    AugmentationSettings settings;
    settings.gainDb = 24;
    settings.shiftMs = settings.speedPercent = 0;
    const PcmClip clip = clipOf({noise(16000, 30000, 4)}, 16000);
    QString error;
    // A variant whose drawn gain is a strong boost.
    for (int k = 1; k <= 10; ++k) {
        const auto variant = makeVariant(trainSource(clip), settings, k, {}, &error);
        ASSERT_TRUE(variant) << error.toStdString();
        if (variant->record.gainDb < 12)
            continue;
        // 12 dB is a factor of about 3.98, so samples beyond about 8230 clip; uniform noise to
        // ±30000 gives about 73% of 16000, near 11600 clipped samples.
        EXPECT_GT(variant->record.clippedSamples, 8000u);
        EXPECT_LE(variant->record.rms, 1.0);
        for (qint16 s : samplesOf(variant->clip))
            ASSERT_TRUE(s >= -32768 && s <= 32767);
        return;
    }
    FAIL() << "no variant with a gain above 12 dB";
}

TEST(MakeVariant, BackgroundMixedAtTheTargetSnr)
{
    AugmentationSettings settings;
    settings.mixBackground = true;
    settings.snrDb = 10;
    const PcmClip clip = clipOf({noise(16000, 4000, 5)}, 16000);
    Library backgrounds;
    // The background is at 48 kHz while the source is at 16 kHz.
    backgrounds.clips.insert("bg", clipOf({noise(48000, 3000, 6)}, 48000));
    QString error;
    const auto mixed = makeVariant(trainSource(clip), settings, 1, backgrounds.library(), &error);
    ASSERT_TRUE(mixed) << error.toStdString();
    EXPECT_TRUE(mixed->record.noiseEnabled);
    EXPECT_EQ(mixed->record.noiseSampleId, "bg");
    EXPECT_EQ(mixed->record.toJson().value("snr_db_before_clipping"), 10.0);
    settings.mixBackground = false;
    const auto clean = makeVariant(trainSource(clip), settings, 1, {}, &error);
    ASSERT_TRUE(clean);
    // Mixing must not disturb the draws, so the clean variant has the same gain and subtracting it
    // isolates the added background.
    EXPECT_EQ(clean->record.gainDb, mixed->record.gainDb);
    const std::vector<qint16> a = samplesOf(mixed->clip);
    const std::vector<qint16> b = samplesOf(clean->clip);
    std::vector<qint16> difference(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        difference[i] = qint16(a[i] - b[i]);
    // The energy ratio of clean signal to added background, in dB, must match the 10 dB target to
    // within 0.05.
    EXPECT_NEAR(10.0 * std::log10(energy(b) / energy(difference)), 10.0, 0.05);
}

TEST(MakeVariant, BackgroundClassSourceIsNeverMixed)
{
    AugmentationSettings settings;
    settings.mixBackground = true;
    Library backgrounds;
    backgrounds.clips.insert("bg", clipOf({noise(48000, 3000, 6)}, 16000));
    VariantSource source = trainSource(clipOf({noise(16000, 4000, 5)}, 16000));
    source.backgroundClass = true;
    QString error;
    const auto variant = makeVariant(source, settings, 1, backgrounds.library(), &error);
    ASSERT_TRUE(variant) << error.toStdString();
    EXPECT_FALSE(variant->record.noiseEnabled);
    // With no mix, the JSON carries a null SNR and an empty noise id.
    EXPECT_TRUE(variant->record.toJson().value("snr_db_before_clipping").isNull());
    EXPECT_EQ(variant->record.toJson().value("noise_sample_id"), "");
    // A background-class source never reads the library at all.
    EXPECT_TRUE(backgrounds.reads.isEmpty());
}

TEST(MakeVariant, SelectionStartsAtTheSeedAndSkipsUnusableBackgrounds)
{
    AugmentationSettings settings;
    settings.mixBackground = true;
    const VariantSource source = trainSource(clipOf({noise(16000, 4000, 5)}, 16000));
    // The same seed makeVariant computes for variant 1 picks where the search in the library
    // starts.
    const quint32 seed = variantSeed(source.sampleId, 1, settings.seed);
    Library backgrounds;
    const QStringList ids = {"a", "b", "c", "d"};
    for (const QString &id : ids)
        backgrounds.clips.insert(id, clipOf({noise(20000, 3000, 7)}, 16000));
    // Ids come in key order a, b, c, d; seed % 4 = 3 would try d, then a, then b.
    const QString first = ids.at(int(seed % 4));
    const QString second = ids.at(int((seed + 1) % 4));
    const QString third = ids.at(int((seed + 2) % 4));
    backgrounds.clips[first] = clipOf({std::vector<qint16>(40000, 0)}, 16000);  // silent
    backgrounds.clips[second] = clipOf({noise(15000, 3000, 8)}, 16000);         // shorter than the source
    QString error;
    const auto variant = makeVariant(source, settings, 1, backgrounds.library(), &error);
    ASSERT_TRUE(variant) << error.toStdString();
    EXPECT_EQ(variant->record.noiseSampleId, third);
    // Unusable backgrounds are read before being skipped, and the search stops at the first usable
    // one.
    EXPECT_EQ(backgrounds.reads, (QStringList{first, second, third}));
}

TEST(VariantPreviewText, FixedDecimalsAndNoiseOnlyWhenMixed)
{
    VariantRecord record;
    record.gainDb = -3.14159;
    record.shiftMs = 12.24;
    record.speed = 0.98765;
    record.clippedSamples = 17;
    record.rms = 0.123456;
    // Gain has two decimals, shift one, speed three and RMS four; the noise part is left out while
    // noiseEnabled is false.
    EXPECT_EQ(variantPreviewText("STOP", "id-1", record).toStdString(),
              "STOP | id-1 | variant 1 | gain -3.14 dB | shift 12.2 ms | speed 0.988x | clipping 17 | RMS 0.1235");
    record.noiseEnabled = true;
    record.snrDb = 20;
    EXPECT_EQ(variantPreviewText("STOP", "id-1", record).toStdString(),
              "STOP | id-1 | variant 1 | gain -3.14 dB | shift 12.2 ms | speed 0.988x | clipping 17 | RMS 0.1235"
              " | noise 20 dB SNR");
    record.snrDb = 7.5;
    // The SNR prints with as few digits as it needs: 20 and 7.5.
    EXPECT_TRUE(variantPreviewText("STOP", "id-1", record).endsWith(" | noise 7.5 dB SNR"));
}

struct FailureCase {
    const char *name;
    // setUp edits the default source, settings and library before makeVariant runs.
    std::function<void(VariantSource &, AugmentationSettings &, Library &)> setUp;
    const char *message;
};

class MakeVariantFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MakeVariantFailure, Message)
{
    // The id "src" is the prefix that source errors carry.
    VariantSource source = trainSource(clipOf({noise(16000, 4000, 9)}, 16000), "src");
    AugmentationSettings settings;
    Library backgrounds;
    GetParam().setUp(source, settings, backgrounds);
    QString error;
    EXPECT_FALSE(makeVariant(source, settings, 1, backgrounds.library(), &error));
    EXPECT_EQ(error.toStdString(), GetParam().message);
}

const char kParameters[] = "Invalid augmentation parameters or source";
const char kNoBackground[] = "No usable verified TRAIN background of sufficient duration; record background or disable noise.";

// Limits seen here: a gain of 24.5, a negative shift, 21 percent speed, NaN SNR and rate 384001
// are parameter errors. A source over 10 s or with empty PCM is a source error. Mixing with no
// usable background has its own message.
INSTANTIATE_TEST_SUITE_P(
    Refusals, MakeVariantFailure,
    ::testing::Values(
        FailureCase{"notTrain", [](VariantSource &s, AugmentationSettings &, Library &) { s.role = "validation"; },
                    "Augmentation refused: source is not TRAIN"},
        FailureCase{"longerThanTenSeconds",
                    [](VariantSource &s, AugmentationSettings &, Library &) { s.clip = clipOf({std::vector<qint16>(80001, 1)}, 8000); },
                    "src: invalid augmentation source"},
        FailureCase{"empty", [](VariantSource &s, AugmentationSettings &, Library &) { s.clip.pcm.clear(); },
                    "src: invalid augmentation source"},
        FailureCase{"gain", [](VariantSource &, AugmentationSettings &a, Library &) { a.gainDb = 24.5; }, kParameters},
        FailureCase{"shift", [](VariantSource &, AugmentationSettings &a, Library &) { a.shiftMs = -1; }, kParameters},
        FailureCase{"speed", [](VariantSource &, AugmentationSettings &a, Library &) { a.speedPercent = 21; }, kParameters},
        FailureCase{"snr", [](VariantSource &, AugmentationSettings &a, Library &) { a.snrDb = std::nan(""); }, kParameters},
        FailureCase{"rate", [](VariantSource &s, AugmentationSettings &, Library &) { s.clip.sampleRate = 384001; }, kParameters},
        FailureCase{"noBackgrounds", [](VariantSource &, AugmentationSettings &a, Library &) { a.mixBackground = true; }, kNoBackground},
        FailureCase{"onlySilentBackgrounds",
                    [](VariantSource &, AugmentationSettings &a, Library &l) {
                        a.mixBackground = true;
                        // Silent, one-frame and 11-second backgrounds are each rejected, so none
                        // is usable.
                        l.clips.insert("quiet", clipOf({std::vector<qint16>(32000, 0)}, 16000));
                        l.clips.insert("one-frame", clipOf({std::vector<qint16>(1, 5000)}, 16000));
                        l.clips.insert("eleven-seconds", clipOf({noise(88001, 3000, 1)}, 8000));
                    },
                    kNoBackground},
        FailureCase{"backgroundUnreadable",
                    [](VariantSource &, AugmentationSettings &a, Library &l) {
                        a.mixBackground = true;
                        // A read failure stops the search and reports the id, a colon, then the
                        // reader's message.
                        l.failures.insert("bad", "PCM SHA256 mismatch");
                    },
                    "bad: PCM SHA256 mismatch"},
        FailureCase{"backgroundRateInvalid",
                    [](VariantSource &, AugmentationSettings &a, Library &l) {
                        a.mixBackground = true;
                        // A 500 Hz background gives a message distinct from the no-usable case.
                        l.clips.insert("slow", clipOf({noise(1000, 3000, 1)}, 500));
                    },
                    "No valid TRAIN background noise"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
