/*
 * Synthesises background clips at 16 kHz. Each kind first makes a unit-RMS signal from filtered
 * noise, summed sinusoids or transients on a faint floor, and leveled then scales it to a random
 * level and writes its description. The static table in backgroundKinds ties each id and label to
 * its maker. Babble has no maker and mixes supplied speech takes through speechBabble instead.
 * Every maker draws from the one SynthesisRandom it is passed, so the number and order of draws
 * decide which clip a given generator state yields.
 */
#include "synthesis/BackgroundKinds.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSampleRate = 16000;
constexpr int kFilterSettle = 4000; // samples dropped while a noise filter settles

// Direct form II transposed IIR filter with a[0] == 1.
Signal iirFilter(const std::vector<double> &b, const std::vector<double> &a, const Signal &x)
{
    // Coefficients missing from the shorter vector count as zero, and a[0] is never read. z[i]
    // holds what earlier samples still add to the output i+1 steps later. For brown noise, b = {1}
    // and a = {1, -0.995} reduce this to y[n] = x[n] + 0.995 y[n-1].
    const size_t order = std::max(a.size(), b.size());
    std::vector<double> z(order, 0.0);
    Signal y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double out = (b.empty() ? 0.0 : b[0]) * x[n] + z[0];
        for (size_t i = 1; i < order; ++i) {
            const double bi = i < b.size() ? b[i] : 0.0;
            const double ai = i < a.size() ? a[i] : 0.0;
            z[i - 1] = bi * x[n] + (i < order - 1 ? z[i] : 0.0) - ai * out;
        }
        y[n] = out;
    }
    return y;
}

Signal whiteNoise(SynthesisRandom &random, int length)
{
    Signal noise(static_cast<size_t>(length));
    for (double &v : noise)
        v = random.normal();
    return noise;
}

Signal colouredNoise(SynthesisRandom &random, const QString &colour, int length)
{
    // The extra kFilterSettle samples are filtered and then cut from the front, so the clip is
    // exactly length samples long and begins after the filter's start-up.
    const Signal white = whiteNoise(random, length + kFilterSettle);
    Signal shaped;
    // Any colour other than pink or brown, white included, passes through unfiltered but still
    // drops the settle samples.
    if (colour == QLatin1String("pink"))
        shaped = iirFilter({0.049922035, -0.095993537, 0.050612699, -0.004408786},
                           {1.0, -2.494956002, 2.017265875, -0.522189400}, white);
    else if (colour == QLatin1String("brown"))
        shaped = iirFilter({1.0}, {1.0, -0.995}, white);
    else
        shaped = white;
    return unitRms(Signal(shaped.begin() + kFilterSettle, shaped.end()));
}

Signal roomTone(SynthesisRandom &random, int length)
{
    Signal hum(size_t(length), 0.0);
    // Harmonics 1, 2, 3 and 5 of 50 Hz, i.e. 50, 100, 150 and 250 Hz, each with amplitude drawn in
    // 0.2 to 1 and divided by its number.
    for (int harmonic : {1, 2, 3, 5}) {
        const double amplitude = random.uniform(0.2, 1.0) / harmonic;
        const double phase = random.uniform(0.0, 2.0 * M_PI);
        for (int n = 0; n < length; ++n)
            hum[size_t(n)] += amplitude * std::sin(2.0 * M_PI * 50.0 * harmonic * n / kSampleRate + phase);
    }
    const Signal rumble = unitRms(iirFilter({1.0}, {1.0, -0.98}, whiteNoise(random, length)));
    // Rumble and hum are both at unit RMS before mixing, so humLevel sets the hum at 0.2 to 1.5
    // times the rumble.
    const double humLevel = random.uniform(0.2, 1.5);
    hum = unitRms(hum);
    Signal tone(static_cast<size_t>(length));
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = rumble[n] + humLevel * hum[n];
    return unitRms(tone);
}

// Music-like tones: a run of notes of a pentatonic scale, each with a few decaying harmonics.
Signal musicTones(SynthesisRandom &random, int length)
{
    static const int scale[] = {0, 2, 4, 7, 9};
    Signal music(size_t(length), 0.0);
    const double root = random.uniform(110.0, 330.0);
    // Each pass writes notes that all begin at start and share one duration of 0.125 to 0.5 s. The
    // next group begins where it ends, and the last group is cut at length.
    for (int start = 0; start < length;) {
        const int notes = random.integer(1, 4);
        const int duration = random.integer(kSampleRate / 8, kSampleRate / 2);
        for (int n = 0; n < notes; ++n) {
            // A scale step plus whole octaves above the root. For example, root 220 Hz with step 7
            // gives 220 * 2^(7/12), about 329.6 Hz.
            const int step = scale[random.integer(0, 5)] + 12 * random.integer(0, 2);
            const double frequency = root * std::pow(2.0, step / 12.0);
            const double decay = random.uniform(2.0, 8.0);
            // Harmonic h is weighted 1/h^2. The envelope ramps up over 80 samples (5 ms) and then
            // decays as exp(-decay t).
            for (int harmonic = 1; harmonic <= 4; ++harmonic)
                for (int i = 0; i < duration && start + i < length; ++i) {
                    const double t = double(i) / kSampleRate;
                    const double attack = std::min(1.0, i / 80.0);
                    music[size_t(start + i)] += attack * std::exp(-decay * t) / (harmonic * harmonic)
                                                * std::sin(2.0 * M_PI * frequency * harmonic * t);
                }
        }
        start += duration;
    }
    return unitRms(music);
}

// Mains hum at 50 or 60 Hz with odd and even harmonics and a little noise.
Signal mainsHum(SynthesisRandom &random, int length)
{
    const double mains = random.chance(0.5) ? 50.0 : 60.0;
    Signal hum(size_t(length), 0.0);
    for (int harmonic = 1; harmonic <= 7; ++harmonic) {
        const double amplitude = random.uniform(0.05, 1.0) / harmonic;
        const double phase = random.uniform(0.0, 2.0 * M_PI);
        for (int n = 0; n < length; ++n)
            hum[size_t(n)] += amplitude * std::sin(2.0 * M_PI * mains * harmonic * n / kSampleRate + phase);
    }
    hum = unitRms(hum);
    const Signal noise = whiteNoise(random, length);
    for (size_t n = 0; n < hum.size(); ++n)
        hum[n] += 0.05 * noise[n];
    return unitRms(hum);
}

// A short decaying burst at `at`: a click or a key's press or release.
void addTransient(Signal &signal, SynthesisRandom &random, int at, int samples, double amplitude)
{
    const double ring = random.uniform(1500.0, 5000.0);
    for (int i = 0; i < samples && at + i < int(signal.size()); ++i) {
        const double t = double(i) / kSampleRate;
        // The envelope exp(-i / (samples/4)) falls by e^-4, to about 1.8 %, over the burst; an
        // 80-sample click has a 20-sample time constant. Samples past the end are skipped, so a
        // late burst is cut.
        signal[size_t(at + i)] += amplitude * std::exp(-t * kSampleRate / (samples / 4.0))
                                  * (0.6 * random.normal() + std::sin(2.0 * M_PI * ring * t));
    }
}

// Clicks: a few sharp transients at random places on a faint noise floor.
Signal clicks(SynthesisRandom &random, int length)
{
    Signal signal = whiteNoise(random, length);
    for (double &v : signal)
        v *= 0.002;
    const int count = random.integer(2, 11);
    for (int c = 0; c < count; ++c)
        addTransient(signal, random, random.integer(0, length), random.integer(16, 80), random.uniform(0.3, 1.0));
    return unitRms(signal);
}

// Typing: key presses at a typing rhythm, each followed by a weaker release.
Signal keyboard(SynthesisRandom &random, int length)
{
    Signal signal = whiteNoise(random, length);
    for (double &v : signal)
        v *= 0.002;
    // Presses begin within the first quarter second and follow each other every 71 to 250 ms. Each
    // release comes 40 to 125 ms after its press at 0.4 of its strength.
    for (int at = random.integer(0, kSampleRate / 4); at < length; at += random.integer(kSampleRate / 14, kSampleRate / 4)) {
        const double strength = random.uniform(0.4, 1.0);
        addTransient(signal, random, at, random.integer(80, 240), strength);
        addTransient(signal, random, at + random.integer(kSampleRate / 25, kSampleRate / 8), random.integer(60, 160), 0.4 * strength);
    }
    return unitRms(signal);
}

Signal leveled(Signal noise, SynthesisRandom &random, const QString &name, QString *described)
{
    // The incoming signal is unit RMS, so the gain sets its RMS directly: -40 dBFS gives
    // 10^(-40/20) = 0.01. The description rounds to whole decibels, e.g. "pink noise -52 dBFS".
    const double levelDb = random.uniform(-75.0, -40.0);
    const double gain = std::pow(10.0, levelDb / 20.0);
    for (double &v : noise)
        v *= gain;
    *described = QStringLiteral("%1 %2 dBFS").arg(name).arg(levelDb, 0, 'f', 0);
    return noise;
}

Signal digitalSilence(SynthesisRandom &random, int length, QString *described)
{
    // A converter's idle output: mostly zeros with a few one-step values.
    Signal idle = whiteNoise(random, length);
    // The standard deviation is 0.6 of 1/32768. This kind skips leveled, so it draws no level and
    // its description names none.
    for (double &v : idle)
        v *= 0.6 / 32768.0;
    *described = QStringLiteral("digital silence");
    return idle;
}

Signal whiteBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(colouredNoise(random, QStringLiteral("white"), length), random, QStringLiteral("white noise"), described);
}

Signal pinkBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(colouredNoise(random, QStringLiteral("pink"), length), random, QStringLiteral("pink noise"), described);
}

Signal brownBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(colouredNoise(random, QStringLiteral("brown"), length), random, QStringLiteral("brown noise"), described);
}

Signal roomBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(roomTone(random, length), random, QStringLiteral("room tone"), described);
}

Signal tonesBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(musicTones(random, length), random, QStringLiteral("music-like tones"), described);
}

Signal humBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(mainsHum(random, length), random, QStringLiteral("mains hum"), described);
}

Signal clicksBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(clicks(random, length), random, QStringLiteral("clicks"), described);
}

Signal keyboardBackground(SynthesisRandom &random, int length, QString *described)
{
    return leveled(keyboard(random, length), random, QStringLiteral("keyboard"), described);
}

} // namespace

Signal speechBabble(const QVector<Signal> &words, SynthesisRandom &random, int length, QString *described)
{
    Signal babble(size_t(length), 0.0);
    for (const Signal &word : words) {
        const int size = int(word.size());
        // Starts range from -size/2 to length - size/2, so a word may lose up to half of itself at
        // either end. For length 16000 and an 8000-sample word, start lies in -4000 to 12000. The
        // max keeps the bounds ordered when length is zero or less.
        const int start = random.integer(-size / 2, std::max(length - size / 2, -size / 2 + 1));
        const Signal voiced = unitRms(word);
        for (int n = std::max(0, start); n < std::min(length, start + size); ++n)
            babble[size_t(n)] += voiced[size_t(n - start)];
    }
    const double levelDb = random.uniform(-55.0, -35.0);
    const double gain = std::pow(10.0, levelDb / 20.0);
    // Each word was brought to unit RMS so that takes weigh alike. The sum is then renormalised,
    // so the clip's RMS equals the drawn level however many words overlap.
    babble = unitRms(babble);
    for (double &v : babble)
        v *= gain;
    *described = QStringLiteral("speech babble of %1 words %2 dBFS").arg(words.size()).arg(levelDb, 0, 'f', 0);
    return babble;
}

const QVector<BackgroundKind> &backgroundKinds()
{
    // Built on first call. Its order is the order of both id lists. Only babble sets mix, which
    // makes madeOfSpeech true for it.
    static const QVector<BackgroundKind> kinds{
        {QStringLiteral("digital"), QStringLiteral("Digital silence"), digitalSilence},
        {QStringLiteral("white"), QStringLiteral("White noise"), whiteBackground},
        {QStringLiteral("pink"), QStringLiteral("Pink noise"), pinkBackground},
        {QStringLiteral("brown"), QStringLiteral("Brown noise"), brownBackground},
        {QStringLiteral("room"), QStringLiteral("Room tone with mains hum"), roomBackground},
        {QStringLiteral("tones"), QStringLiteral("Music-like tones"), tonesBackground},
        {QStringLiteral("hum"), QStringLiteral("Mains hum"), humBackground},
        {QStringLiteral("clicks"), QStringLiteral("Clicks"), clicksBackground},
        {QStringLiteral("keyboard"), QStringLiteral("Keyboard typing"), keyboardBackground},
        {QStringLiteral("babble"), QStringLiteral("Speech babble (UNKNOWN words, low level)"), nullptr, speechBabble},
    };
    return kinds;
}

const BackgroundKind *findBackgroundKind(const QString &id)
{
    // Linear search; the returned pointer points into the static table and stays valid for the
    // program's life.
    for (const BackgroundKind &kind : backgroundKinds())
        if (kind.id == id)
            return &kind;
    return nullptr;
}

QStringList backgroundKindIds()
{
    QStringList ids;
    for (const BackgroundKind &kind : backgroundKinds())
        ids << kind.id;
    return ids;
}

QStringList defaultBackgroundKindIds()
{
    QStringList ids;
    for (const BackgroundKind &kind : backgroundKinds())
        if (!kind.madeOfSpeech())
            ids << kind.id;
    return ids;
}

Signal anyNoise(SynthesisRandom &random, int length)
{
    static const char *const kinds[] = {"white", "pink", "brown", "room"};
    const QString kind = QLatin1String(kinds[random.integer(0, 4)]);
    // Not passed through leveled, so the floor stays at unit RMS for the caller to scale.
    return kind == QLatin1String("room") ? roomTone(random, length) : colouredNoise(random, kind, length);
}
