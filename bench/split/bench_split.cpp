// The split preview at the largest search costs: many sessions with few classes and few sessions with
// many classes. Records are in memory (after the verification pass); their WAV paths do not exist, so
// the fingerprint's file checks are the cheap missing-file case.

#include "dataset/SplitPreparation.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>

namespace {

// Ids are class-N and names WORDN, and every class is a command, so the vocabulary has no
// background class.
QVector<ClassRecord> vocabulary(int classes)
{
    QVector<ClassRecord> entries;
    for (int c = 0; c < classes; ++c)
        entries.append({QString("class-%1").arg(c), QString("WORD%1").arg(c), snx::ClassType::Command});
    return entries;
}

// One verified sample of every class in every session.
QVector<SampleRecord> records(int sessions, const QVector<ClassRecord> &classes)
{
    // Builds sessions × classes records: 2000 × 10 = 20000 records for the first shape and 40 × 50
    // = 2000 for the second.
    QVector<SampleRecord> list;
    for (int s = 0; s < sessions; ++s) {
        for (const ClassRecord &entry : classes) {
            SampleRecord record;
            record.stem = QString("sample-%1-%2").arg(s).arg(entry.id);
            record.wavPath = "/nonexistent/" + record.stem + ".wav";
            record.valid = true;
            record.integrity = Integrity::Ok;
            // The hash is taken over the stem rather than any audio, which still gives each record
            // its own 64-hex-digit pcm_sha256.
            const QByteArray hash = QCryptographicHash::hash(record.stem.toUtf8(), QCryptographicHash::Sha256);
            record.sidecar = Sidecar::fromJson({{"schema", 1},
                                                {"sample_id", record.stem},
                                                {"class_id", entry.id},
                                                {"session_id", QString("session-%1").arg(s)},
                                                {"pcm_sha256", QString(hash.toHex())},
                                                {"wav", record.stem + ".wav"}});
            // A fixed 900-byte body gives every record the same sidecar size.
            record.sidecarBytes = QByteArray(900, 'x');
            list.append(record);
        }
    }
    return list;
}

void BM_PreviewSplit(benchmark::State &state)
{
    // range(0) is the session count and range(1) the class count, matching the Args pairs
    // registered below.
    const QVector<ClassRecord> classes = vocabulary(int(state.range(1)));
    const QVector<SampleRecord> list = records(int(state.range(0)), classes);
    SplitStatus status;
    status.rolesValid = true;
    for (auto _ : state) {
        const SplitPreview preview = previewSplit({{70, 15}, 12345, classes}, list, true, status, false);
        // A preview that cannot be saved ends the run with its warning, so a timing is never
        // reported for a failed split.
        if (!preview.canSave())
            state.SkipWithError(preview.warning.toUtf8().constData());
        benchmark::DoNotOptimize(preview.plan.assignments.size());
    }
}

void BM_GroupedSplitSearch(benchmark::State &state)
{
    const QVector<ClassRecord> classes = vocabulary(int(state.range(1)));
    // The inputs are collected once outside the loop, so iterations time only planGroupedSplit,
    // with the same arguments each time.
    const SplitInputs inputs = collectSplitInputs(records(int(state.range(0)), classes), classes);
    for (auto _ : state) {
        const GroupedSplit split = planGroupedSplit(inputs.items, classes.size(), {70, 15}, 12345, {});
        benchmark::DoNotOptimize(split.itemRoles.data());
    }
}

} // namespace

// The two shapes are many sessions with few classes, and few sessions with many classes.
BENCHMARK(BM_PreviewSplit)->Args({2000, 10})->Args({40, 50})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupedSplitSearch)->Args({2000, 10})->Args({40, 50})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
