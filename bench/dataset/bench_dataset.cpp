// The dataset index on 10,000 two-second samples (640 MB of PCM, warm cache): the fast sidecar scan, a stem
// lookup of every sample, guided recording's recount, the full verification, and `sha256sum` over the same
// WAV files; SHA-256 of one clip by libcrypto and by Qt.
// The dataset is generated once in $SONAVEX_BENCH_DATASET (default /tmp/sonavex-bench-dataset).

#include "audio/WavCodec.h"
#include "common/Json.h"
#include "dataset/DatasetIndex.h"
#include "dataset/DatasetLayout.h"
#include "dataset/GuidedCounts.h"
#include "dataset/PcmMeasures.h"
#include "dataset/Sidecar.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

namespace {

constexpr int kSamples = 10000;
constexpr int kClipBytes = 64000;
constexpr int kSessions = 100;
const ClassRecord kClass{QStringLiteral("c-bench"), QStringLiteral("BENCH"), snx::ClassType::Command};

QString datasetDir()
{
    const QByteArray configured = qgetenv("SONAVEX_BENCH_DATASET");
    return configured.isEmpty() ? QStringLiteral("/tmp/sonavex-bench-dataset") : QString::fromLocal8Bit(configured);
}

// Speech-level noise from a xorshift generator, different for every clip.
QByteArray noisePcm(std::uint64_t seed)
{
    QByteArray pcm(kClipBytes, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int i = 0; i < kClipBytes; i += 2) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        qToLittleEndian<qint16>(qint16(int(x % 8001) - 4000), pcm.data() + i);
    }
    return pcm;
}

void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// Writes the sample pairs unless a complete dataset is already there.
const QString &benchDataset()
{
    static const QString dir = [] {
        const QString root = datasetDir();
        const QString marker = root + QStringLiteral("/complete-%1").arg(kSamples);
        if (QFile::exists(marker))
            return root;
        QDir(root).removeRecursively();
        const QString guided = guidedDirectory(root);
        QDir().mkpath(guided);
        for (int i = 0; i < kSamples; ++i) {
            const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QByteArray pcm = noisePcm(std::uint64_t(i));
            const PcmLevels levels = measurePcmLevels(pcm.constData(), pcm.size());
            Sidecar sidecar = Sidecar::fromJson(
                {{"schema", 1}, {"sample_id", stem}, {"session_id", QStringLiteral("session-%1").arg(i % kSessions)},
                 {"speaker", ""}, {"conditions", ""}, {"device", "Bench microphone"},
                 {"source", "guided_recording"}, {"split", "unassigned"}, {"requested_ms", 2000},
                 {"utc", "2026-12-13T00:00:00.000Z"}, {"wav", wavFileName(stem)},
                 {"sample_rate", 16000}, {"channels", 1}, {"bits_per_sample", 16},
                 {"frames", kClipBytes / 2}, {"pcm_bytes", kClipBytes}, {"duration_s", 2.0},
                 {"pcm_sha256", pcmSha256Hex(pcm.constData(), pcm.size())},
                 {"rms_linear", levels.rms}, {"peak_linear", levels.peak},
                 {"clipped_samples", levels.clipped}});
            sidecar.setClass(kClass);
            writePlain(guided + QLatin1Char('/') + wavFileName(stem), buildPcm16WavHeader(16000, 1, kClipBytes) + pcm);
            writePlain(guided + QLatin1Char('/') + sidecarFileName(stem), indentedJson(sidecar.toJson()));
        }
        writePlain(marker, QByteArray());
        return root;
    }();
    return dir;
}

void scan(benchmark::State &state, bool fullVerification)
{
    const QString &dir = benchDataset();
    DatasetIndex index;
    index.refresh(dir, {kClass}, fullVerification); // warms the page cache
    for (auto _ : state) {
        index.refresh(dir, {kClass}, fullVerification);
        benchmark::DoNotOptimize(index.records().data());
    }
    if (index.records().size() != kSamples || (fullVerification && !index.fullVerificationDone())
        || index.records().back().integrity != (fullVerification ? Integrity::Ok : Integrity::NotChecked))
        state.SkipWithError("unexpected index");
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_FastScan(benchmark::State &state)
{
    scan(state, false);
}

void BM_FullVerification(benchmark::State &state)
{
    scan(state, true);
}

// Every consumer that walks a plan or a manifest finds each sample's record by its stem: one lookup per
// sample over the whole index, which stays linear in the dataset size only when a lookup takes constant time.
// BM_StemLookupLinear is the same walk with a search through the records for each stem, the lookup's
// first form, kept as the reference the hashed one is measured against.
void lookUpEveryStem(benchmark::State &state, const std::function<int(const DatasetIndex &, const QString &)> &find)
{
    DatasetIndex index;
    index.refresh(benchDataset(), {kClass}, false);
    QStringList stems;
    for (const SampleRecord &record : index.records())
        stems << record.stem;
    for (auto _ : state) {
        int found = 0;
        for (const QString &stem : stems)
            found += find(index, stem) >= 0;
        if (found != kSamples)
            state.SkipWithError("stem not found");
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_StemLookupOfEverySample(benchmark::State &state)
{
    lookUpEveryStem(state, [](const DatasetIndex &index, const QString &stem) { return index.indexOfStem(stem); });
}

void BM_StemLookupLinear(benchmark::State &state)
{
    lookUpEveryStem(state, [](const DatasetIndex &index, const QString &stem) {
        const QVector<SampleRecord> &records = index.records();
        for (int i = 0; i < records.size(); ++i)
            if (records[i].stem == stem)
                return i;
        return -1;
    });
}

// Guided recording recounts the dataset from its sidecars after every Accept and refresh.
void BM_GuidedCounters(benchmark::State &state)
{
    const QString &dir = benchDataset();
    GuidedCounts counts;
    for (auto _ : state)
        counts = countGuidedSamples(dir, 0, QStringLiteral("session-0"));
    if (counts.incompleteCount != 0 || counts.unassignedCount + counts.stageSampleCount(0) != kSamples)
        state.SkipWithError("unexpected counts");
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Processor time (user and system) of the finished child processes so far, in seconds.
double childProcessorSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The reference: coreutils' sha256sum over the same WAV files (whole files, one process per batch).
// Its processor time is the counter child_cpu_ms, comparable with the CPU column of the other rows
// when the machine is shared.
void BM_Sha256sumCommand(benchmark::State &state)
{
    const QString command = QStringLiteral("find '%1' -name '*.wav' -print0 | xargs -0 sha256sum > /dev/null")
                                .arg(guidedDirectory(benchDataset()));
    const QByteArray shell = command.toLocal8Bit();
    if (std::system(shell.constData()) != 0)
        state.SkipWithError("sha256sum failed");
    const double before = childProcessorSeconds();
    for (auto _ : state) {
        if (std::system(shell.constData()) != 0)
            state.SkipWithError("sha256sum failed");
    }
    state.counters["child_cpu_ms"] = (childProcessorSeconds() - before) * 1000.0 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_ClipSha256OpenSsl(benchmark::State &state)
{
    const QByteArray pcm = noisePcm(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(pcmSha256Hex(pcm.constData(), pcm.size()));
    state.SetBytesProcessed(state.iterations() * pcm.size());
}

void BM_ClipSha256Qt(benchmark::State &state)
{
    const QByteArray pcm = noisePcm(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCryptographicHash::hash(pcm, QCryptographicHash::Sha256).toHex());
    state.SetBytesProcessed(state.iterations() * pcm.size());
}

void BM_ClipLevels(benchmark::State &state)
{
    const QByteArray pcm = noisePcm(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(measurePcmLevels(pcm.constData(), pcm.size()));
    state.SetBytesProcessed(state.iterations() * pcm.size());
}

} // namespace

BENCHMARK(BM_FastScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_StemLookupOfEverySample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StemLookupLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuidedCounters)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_FullVerification)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Sha256sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ClipSha256OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipSha256Qt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipLevels)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
