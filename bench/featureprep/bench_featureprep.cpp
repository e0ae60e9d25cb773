// Prepare features (original and augmented with 2 variants) on the 10,000 two-second 16 kHz samples that
// bench_dataset writes (run that first): full WAV verification, the split plan, then each run timed from the
// verified index to the published manifest and removed again. The cache is $SONAVEX_BENCH_CACHE (default
// /tmp/sonavex-bench-feature-cache).

#include "dataset/DatasetFingerprint.h"
#include "dataset/SplitPlanFile.h"
#include "dataset/SplitPreparation.h"
#include "features/FeaturePreparation.h"

#include <QDir>

#include <benchmark/benchmark.h>

namespace {

const ClassRecord kClass{QStringLiteral("c-bench"), QStringLiteral("BENCH"), snx::ClassType::Command};

QString fromEnvironment(const char *name, const char *fallback)
{
    const QByteArray configured = qgetenv(name);
    return QString::fromLocal8Bit(configured.isEmpty() ? QByteArray(fallback) : configured);
}

// The verified index of the bench dataset with a saved 70/15/15 split; empty when the dataset is missing.
struct BenchProject {
    Project project;
    DatasetIndex index;
    bool ready = false;

    BenchProject()
    {
        const QString dataset = fromEnvironment("SONAVEX_BENCH_DATASET", "/tmp/sonavex-bench-dataset");
        const QString cache = fromEnvironment("SONAVEX_BENCH_CACHE", "/tmp/sonavex-bench-feature-cache");
        project.name = QStringLiteral("bench");
        project.classes = {kClass};
        project.paths.insert(QStringLiteral("dataset"), dataset);
        project.paths.insert(QStringLiteral("cache"), cache);
        if (!QDir(dataset + QStringLiteral("/guided")).exists() || !QDir().mkpath(cache))
            return;
        index.refresh(dataset, project.classes, true);
        SplitStatus status = updateSplitStatus(dataset, project.classes, index.records(), true);
        if (status.planAssignments.isEmpty()) {
            const SplitPreview preview = previewSplit({{70, 15}, 12345, project.classes}, index.records(), true, status,
                                                      splitPlanExists(dataset));
            saveSplit(preview, datasetFingerprint(project.classes, status.loadedRoles, index.records()), dataset,
                      QStringLiteral("2026-12-13T00:00:00.000Z"));
            status = updateSplitStatus(dataset, project.classes, index.records(), true);
        }
        ready = !status.planAssignments.isEmpty();
    }
};

void prepare(benchmark::State &state, std::optional<AugmentationSettings> augmentation)
{
    static BenchProject bench;
    if (!bench.ready) {
        state.SkipWithError("run bench_dataset first: it writes the dataset");
        return;
    }
    const FeaturePreparationRequest request{bench.project.path(QStringLiteral("dataset")) + QStringLiteral("/bench.snx.json"),
                                            bench.project, augmentation};
    FeaturePreparationHooks hooks;
    hooks.exportEnded = [&] { return rescanFeatureDataset(bench.index, request.projectFile, request.project); };
    quint64 rows = 0;
    for (auto _ : state) {
        const FeaturePreparationOutcome outcome = prepareFeatureRun(request, bench.index, hooks);
        state.PauseTiming();
        if (outcome.stage != FeaturePreparationOutcome::Stage::Published)
            state.SkipWithError(qPrintable(outcome.message));
        rows = outcome.totalRows();
        QDir(outcome.runDir).removeRecursively();
        bench.index.refresh(bench.project.path(QStringLiteral("dataset")), bench.project.classes, true);
        state.ResumeTiming();
    }
    state.counters["tensors"] = double(rows);
    state.SetItemsProcessed(state.iterations() * qint64(rows));
}

void BM_PrepareFeatures(benchmark::State &state)
{
    prepare(state, std::nullopt);
}

void BM_PrepareAugmentedFeatures(benchmark::State &state)
{
    prepare(state, AugmentationSettings());
}

} // namespace

BENCHMARK(BM_PrepareFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PrepareAugmentedFeatures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

BENCHMARK_MAIN();
