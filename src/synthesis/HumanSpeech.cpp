/*
 * Finds the people's recordings that the listed packages install and cuts 2 s takes from them.
 * installedHumanSpeech walks humanSpeechSources(), has recordingsOf group each folder's files into
 * collections, drops recordings named close to a command, and flags the collections whose id
 * hashes to 0 modulo 4 as held out. humanTake turns one decoded recording into a take: the loudest
 * window of a long recording, or a short one at a random place, scaled to a drawn peak over drawn
 * noise.
 */
#include "synthesis/HumanSpeech.h"

#include "synthesis/BackgroundKinds.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace {

// One take is 2 s at 16 kHz, and the search windows move by 0.1 s at that rate.
constexpr int kClipSamples = 32000;
constexpr int kWindowStep = 1600;

// Both sides are compared in lower case, so capitals alone never keep a recording that says a
// command.
bool closeToACommand(const QString &name, const QVector<SpokenWord> &commands)
{
    return std::any_of(commands.begin(), commands.end(), [&name](const SpokenWord &command) {
        return editDistance(name.toLower(), command.text.trimmed().toLower()) <= kCloseEditDistance;
    });
}

// The recordings of one source, by collection name.
QMap<QString, QVector<HumanRecording>> recordingsOf(const HumanSpeechSource &source, const QString &folder)
{
    QMap<QString, QVector<HumanRecording>> collections;
    QDirIterator it(folder, {QStringLiteral("*.") + source.extension}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        const QString relative = QDir(folder).relativeFilePath(file.filePath());
        // With byFileName, "x/y.ogg" is collection "y" saying "x"; otherwise "x/z/y.ogg" is
        // collection "x" saying "y".
        const QString collection = source.byFileName ? file.completeBaseName() : relative.section(QLatin1Char('/'), 0, 0);
        const QString name = source.byFileName ? file.dir().dirName() : file.completeBaseName();
        // A file straight in the folder has no sub-folder to name its collection.
        if (!relative.contains(QLatin1Char('/')) && !source.byFileName)
            continue;
        collections[collection].append({file.filePath(), name});
    }
    return collections;
}

// The 2 s window with the most energy, in steps of 0.1 s.
int loudestStart(const Signal &recording)
{
    // The starting energy of -1 lets the first window win even when it is silent, and a later
    // window must be strictly louder, so ties keep the earliest. Example: 48000 samples give
    // eleven starts, 0 to 16000.
    int best = 0;
    double bestEnergy = -1.0;
    for (int start = 0; start + kClipSamples <= int(recording.size()); start += kWindowStep) {
        double energy = 0.0;
        for (int n = start; n < start + kClipSamples; ++n)
            energy += recording[size_t(n)] * recording[size_t(n)];
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = start;
        }
    }
    return best;
}

} // namespace

const QVector<HumanSpeechSource> &humanSpeechSources()
{
    static const QVector<HumanSpeechSource> sources{
        {QStringLiteral("klettres"), QStringLiteral("klettres-data"), QStringLiteral("GPL-2+"),
         QStringLiteral("letters and syllables read by people, about 20 languages (one collection each)"),
         QStringLiteral("usr/share/klettres"), QStringLiteral("ogg"), false},
        {QStringLiteral("gcin"), QStringLiteral("gcin-voice"), QStringLiteral("GPL-3 or LGPL-3 (3.ogg); CC-BY-3.0 (5.ogg)"),
         QStringLiteral("Mandarin syllables read by two speakers (one collection each)"),
         QStringLiteral("usr/share/gcin-voice/ogg"), QStringLiteral("ogg"), true},
        {QStringLiteral("asterisk"), QStringLiteral("asterisk-core-sounds-LANG-wav"),
         QStringLiteral("CC-BY-SA-3.0 (en, es, fr); CC-BY-3.0 (it, ru)"),
         QStringLiteral("telephone prompts (words, digits, letters, phrases) at 8 kHz, one speaker per language"),
         QStringLiteral("usr/share/asterisk/sounds"), QStringLiteral("wav"), false},
    };
    return sources;
}

QVector<HumanCollection> installedHumanSpeech(const QVector<SpokenWord> &commands, const QString &root)
{
    QVector<HumanCollection> collections;
    for (const HumanSpeechSource &source : humanSpeechSources()) {
        const QString folder = QDir(root).filePath(source.folder);
        const QMap<QString, QVector<HumanRecording>> found = recordingsOf(source, folder);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            HumanCollection collection;
            collection.id = source.name + QLatin1Char('/') + it.key();
            collection.package = source.package;
            collection.pattern = source.byFileName
                                     ? QStringLiteral("%1/*/%2.%3").arg(source.folder, it.key(), source.extension)
                                     : QStringLiteral("%1/%2/**/*.%3").arg(source.folder, it.key(), source.extension);
            // Held-out collections are still returned, only flagged.
            collection.heldOut = textHash(collection.id) % 4 == 0;
            for (const HumanRecording &recording : it.value())
                if (!closeToACommand(recording.name, commands))
                    collection.recordings.append(recording);
            // Path order keeps seeded draws independent of the order the directory is walked in.
            std::sort(collection.recordings.begin(), collection.recordings.end(),
                      [](const HumanRecording &a, const HumanRecording &b) { return a.path < b.path; });
            if (!collection.recordings.isEmpty())
                collections.append(collection);
        }
    }
    return collections;
}

Signal humanTake(const Signal &recording, SynthesisRandom &random, QString *described)
{
    Signal take(size_t(kClipSamples), 0.0);
    const int length = int(recording.size());
    const int from = length > kClipSamples ? loudestStart(recording) : 0;
    // Only a short recording gets an offset, from 0 to kClipSamples - length: 20000 samples land
    // at 0 to 12000 and always fit.
    const int at = length < kClipSamples ? random.integer(0, kClipSamples - length + 1) : 0;
    for (int n = 0; n < std::min(length, kClipSamples); ++n)
        take[size_t(at + n)] = recording[size_t(from + n)];
    double peak = 0.0;
    for (double v : take)
        peak = std::max(peak, std::abs(v));
    const double peakDb = random.uniform(-20.0, -3.0);
    // For -6 dBFS and a peak of 0.25: 10^(-0.3) ≈ 0.501, divided by 0.25 gives a gain of about
    // 2.0. A silent take gets gain 0 and ends as noise alone.
    const double gain = peak > 0.0 ? std::pow(10.0, peakDb / 20.0) / peak : 0.0;
    // The draws come in a fixed order (offset, peak, floor, noise); reordering them changes every
    // later take drawn from the same random state.
    const double floorDb = random.uniform(-75.0, -55.0);
    const Signal noise = anyNoise(random, kClipSamples);
    for (size_t n = 0; n < take.size(); ++n)
        take[n] = take[n] * gain + noise[n] * std::pow(10.0, floorDb / 20.0);
    *described = QStringLiteral("peak %1 dBFS, noise floor %2 dBFS").arg(peakDb, 0, 'f', 0).arg(floorDb, 0, 'f', 0);
    return take;
}
