// The model report's build(): the nine sections with the weight statistics, and the two pictures encoded
// as PNG, for the built-in model (no training report) and for trained models of 3 and 40 classes with a
// full training report (confusion matrix, 20 epochs). Then the two pictures alone.

#include "ModelPackageFixture.h"
#include "models/BuiltinModel.h"
#include "models/ModelLoading.h"
#include "report/ModelReport.h"
#include "report/ReportFigures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEpochs = 20;

LoadedModel trainedModel(int classes)
{
    QStringList names;
    QStringList types;
    for (int c = 0; c < classes; ++c) {
        names << QStringLiteral("WORD%1").arg(c);
        types << (c == classes - 1 ? QStringLiteral("background") : QStringLiteral("command"));
    }
    const fixture::Package p = fixture::package(fixture::classRecords(names, types), 7, 0.5, true);
    snx::Recognizer recognizer;
    LoadedModel model = installModel(recognizer, p.clipModel, p.metadataBytes(), QStringLiteral("/runs/a/model"));
    QJsonArray confusion;
    // The diagonal is always 5, and an off-diagonal cell is 5 only when (r + c) is a multiple of
    // 3. For 3 classes the rows are [5,0,0], [0,5,5], [0,5,5], so the 40-class case gives the heat
    // map a mixed, non-uniform matrix to draw.
    for (int r = 0; r < classes; ++r) {
        QJsonArray row;
        for (int c = 0; c < classes; ++c)
            row.append(r == c ? 5 : (r + c) % 3 == 0 ? 5 : 0);
        confusion.append(row);
    }
    QJsonArray history;
    // Validation accuracy rises linearly from 0.05 to 1.0 and loss falls as 2/e from 2.0 to 0.1,
    // so the epoch plot has 20 distinct points.
    for (int e = 1; e <= kEpochs; ++e)
        history.append(QJsonObject{{"epoch", e}, {"validation_accuracy", e / double(kEpochs)}, {"validation_loss", 2.0 / e}});
    // The best epoch is the last one.
    model.trainingReport = QJsonObject{{"validation_confusion", confusion}, {"history", history}, {"best_epoch", kEpochs}};
    return model;
}

// The context is built once outside the timed loop, so each iteration measures only
// buildModelReport. DoNotOptimize keeps the returned report from being discarded.
void buildReport(benchmark::State &state, const LoadedModel &model)
{
    const ModelReportContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(buildModelReport(model, context));
}

// The model is installed before timing starts, so loading cost is not part of the measurement.
void BM_BuiltinModel(benchmark::State &state)
{
    snx::Recognizer recognizer;
    const PackageBytes builtin = builtinmodel::package();
    buildReport(state, installModel(recognizer, builtin.clipModel, builtin.metadata, QStringLiteral("Supplied model")));
}

// state.range(0) is the class count registered below: 3 or 40.
void BM_TrainedModel(benchmark::State &state)
{
    buildReport(state, trainedModel(int(state.range(0))));
}

void BM_HeatMap(benchmark::State &state)
{
    const int classes = int(state.range(0));
    // Every cell holds the same value (3.0), so only the matrix size and the label count vary
    // between the two runs.
    const QVector<QVector<double>> matrix(classes, QVector<double>(classes, 3.0));
    QStringList names;
    for (int c = 0; c < classes; ++c)
        names << QStringLiteral("CLASS%1").arg(c);
    for (auto _ : state)
        benchmark::DoNotOptimize(confusionHeatMap(matrix, names));
}

void BM_EpochPlot(benchmark::State &state)
{
    QVector<EpochPoint> history;
    for (int e = 1; e <= kEpochs; ++e)
        history.push_back({e, e / double(kEpochs), 2.0 / e});
    for (auto _ : state)
        benchmark::DoNotOptimize(epochPlot(history, kEpochs));
}

} // namespace

BENCHMARK(BM_BuiltinModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrainedModel)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeatMap)->Arg(3)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpochPlot)->Unit(benchmark::kMillisecond);

// The pictures' labels need fonts, hence a QGuiApplication (offscreen is enough).
int main(int argc, char **argv)
{
    // The platform has to be chosen before the QGuiApplication is constructed, because the
    // platform plugin is loaded in the constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
