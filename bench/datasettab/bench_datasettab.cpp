// The Dataset tab's table on 10,000 records held in memory: filling the model (every cell text), filtering
// by class, and sorting the listed rows by a numeric and by a text column. Then the whole tab's fast
// refresh of the 10,000-sample dataset that bench_dataset writes (run that first), against the bare scan.

#include "dataset/ui/DatasetFilterProxy.h"
#include "dataset/ui/DatasetRecordModel.h"
#include "dataset/ui/DatasetTab.h"
#include "common/ui/Prompter.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 10000;
constexpr int kClasses = 5;
constexpr int kSessions = 100;

QVector<ClassRecord> vocabulary()
{
    QVector<ClassRecord> classes;
    for (int c = 0; c < kClasses; ++c)
        classes.append({QStringLiteral("class-%1").arg(c), QStringLiteral("WORD%1").arg(c), snx::ClassType::Command});
    return classes;
}

// Records as a fast scan leaves them: valid sidecars of several rates and lengths, every 50th one Invalid.
QVector<SampleRecord> records()
{
    QVector<SampleRecord> list;
    list.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        SampleRecord record;
        record.stem = QStringLiteral("%1-sample").arg(i * 7919 % kRecords, 5, 10, QLatin1Char('0'));
        record.wavPath = QStringLiteral("/data/guided/") + record.stem + QStringLiteral(".wav");
        const int rate = i % 3 == 0 ? 48000 : 16000;
        record.sidecar = Sidecar::fromJson(QJsonObject{{"class_id", QStringLiteral("class-%1").arg(i % kClasses)},
                                     {"session_id", QStringLiteral("session-%1").arg(i % kSessions)},
                                     {"duration_s", 1.5 + (i % 11) * 0.1},
                                     {"sample_rate", rate},
                                     {"channels", 1 + i % 2},
                                     {"rms_linear", 0.001 * (1 + i % 97)},
                                     {"peak_linear", 0.01 * (1 + i % 89)},
                                     {"clipped_samples", i % 13},
                                     {"utc", QStringLiteral("2026-01-01T00:00:%1.000Z").arg(i % 60, 2, 10, QLatin1Char('0'))}});
        record.valid = i % 50 != 0;
        if (!record.valid)
            record.issue = QStringLiteral("Missing WAV");
        list.append(record);
    }
    return list;
}

SplitView splitView()
{
    SplitView view;
    for (int s = 0; s < kSessions; s += 4)
        view.sessionRoles.insert(QStringLiteral("session-%1").arg(s), QStringLiteral("train"));
    return view;
}

void BM_FillModel(benchmark::State &state)
{
    const QVector<SampleRecord> list = records();
    const QVector<ClassRecord> classes = vocabulary();
    const SplitView view = splitView();
    DatasetRecordModel model;
    for (auto _ : state)
        model.fill(list, classes, view);
    benchmark::DoNotOptimize(model.rowCount());
}
BENCHMARK(BM_FillModel)->Unit(benchmark::kMillisecond);

void BM_FilterByClass(benchmark::State &state)
{
    DatasetRecordModel model;
    model.fill(records(), vocabulary(), splitView());
    DatasetFilterProxy proxy(&model);
    int c = 0;
    for (auto _ : state) {
        RecordFilter filter;
        filter.classId = QStringLiteral("class-%1").arg(c++ % kClasses);
        proxy.setRecordFilter(filter);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}
BENCHMARK(BM_FilterByClass)->Unit(benchmark::kMillisecond);

// Sorts all rows by one column, alternating the order so that every pass really sorts.
void sortColumn(benchmark::State &state, int column)
{
    DatasetRecordModel model;
    model.fill(records(), vocabulary(), splitView());
    DatasetFilterProxy proxy(&model);
    bool ascending = true;
    for (auto _ : state) {
        proxy.sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
        benchmark::DoNotOptimize(proxy.recordAt(0));
    }
}

void BM_SortByDuration(benchmark::State &state)
{
    sortColumn(state, 2);
}
BENCHMARK(BM_SortByDuration)->Unit(benchmark::kMillisecond);

void BM_SortBySampleId(benchmark::State &state)
{
    sortColumn(state, 12);
}
BENCHMARK(BM_SortBySampleId)->Unit(benchmark::kMillisecond);

QString benchDatasetDir()
{
    const QByteArray configured = qgetenv("SONAVEX_BENCH_DATASET");
    return configured.isEmpty() ? QStringLiteral("/tmp/sonavex-bench-dataset") : QString::fromLocal8Bit(configured);
}

void BM_TabFastRefresh(benchmark::State &state)
{
    if (!QDir(benchDatasetDir() + QStringLiteral("/guided")).exists()) {
        state.SkipWithError("run bench_dataset first: it writes the dataset");
        return;
    }
    Workbench workbench{PackageBytes{}};
    // The project of bench_dataset's samples, saved and unchanged in the editor.
    Project project;
    project.name = QStringLiteral("Bench");
    project.paths.insert(QStringLiteral("dataset"), benchDatasetDir());
    project.classes = {{QStringLiteral("c-bench"), QStringLiteral("BENCH"), snx::ClassType::Command}};
    QWidget content;
    new QVBoxLayout(&content);
    DialogPrompter prompter;
    DatasetTab tab(workbench, prompter, &content, workbench.audio());
    workbench.project().opened(benchDatasetDir() + QStringLiteral("/bench.snx.json"), project);
    const bool wholeTab = state.range(0) == 1;
    for (auto _ : state) {
        if (wholeTab)
            tab.refreshIndex(false);
        else
            workbench.dataset().refresh(benchDatasetDir(), project.classes, false);
    }
    state.SetLabel(wholeTab ? "tab refresh (scan, filters, split status, table)" : "scan only");
    benchmark::DoNotOptimize(workbench.dataset().records().size());
}
BENCHMARK(BM_TabFastRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
