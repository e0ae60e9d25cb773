// TRAIN from the button to a loaded model, as the Training tab runs it: the real interpreter and trainer
// script with the default epochs on a project, split by the trainer's output lines into interpreter start
// (button to the first line), data preparation (first line to the end of the preparation, that is the first
// epoch line less one epoch), the epochs, and finishing (last epoch line to the loaded model: writing the
// package, loading and verifying it). The project is SONAVEX_BENCH_PROJECT (for example the demo
// generator's, `tools/make-demo-model --work DIR` writes DIR/project/...), else a small generated one.

#include "IsolatedSettings.h"
#include "PythonFixture.h"
#include "ScriptedPrompter.h"
#include "common/Json.h"
#include "training/ui/TrainingTab.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

Project readProject(const QString &path)
{
    QFile file(path);
    QJsonObject object;
    if (file.open(QIODevice::ReadOnly))
        parseJsonObject(file.readAll(), &object);
    return Project::fromJson(object);
}

// Seconds since the button of the first line, of the preparation's last line and of every epoch line.
struct LineTimes {
    double first = -1;
    double prepared = -1;
    QVector<double> epochs;
};

void BM_TrainButtonToLoadedModel(benchmark::State &state)
{
    QTemporaryDir dir;
    QString projectFile = qEnvironmentVariable("SONAVEX_BENCH_PROJECT");
    if (projectFile.isEmpty())
        projectFile = threeCommandProject(dir.filePath("project"));
    const Project project = readProject(projectFile);
    if (project.classes.isEmpty()) {
        state.SkipWithError("no project");
        return;
    }
    Workbench workbench{PackageBytes()};
    workbench.project().opened(projectFile, project);
    QWidget content;
    new QVBoxLayout(&content);
    ScriptedPrompter prompter;
    TrainingTab tab(workbench, prompter, &content);
    content.findChild<QLineEdit *>("autoPython")->setText("/usr/bin/python3");
    content.findChild<QComboBox *>("autoDevice")->setCurrentText("CPU");

    QElapsedTimer clock;
    LineTimes times;
    QObject::connect(&workbench.trainerProcess(), &ProcessSlot::lineReceived, [&](const QByteArray &line) {
        const double now = clock.nsecsElapsed() / 1e9;
        if (times.first < 0)
            times.first = now;
        if (line.startsWith("Additional microphone"))
            times.prepared = now;
        if (line.startsWith("Epoch "))
            times.epochs << now;
    });
    for (auto _ : state) {
        times = LineTimes();
        clock.start();
        content.findChild<QPushButton *>("autoStart")->click();
        while (tab.isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double total = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(total);
        if (!workbench.models().hasModel() || times.epochs.size() < 2) {
            state.SkipWithError("training failed");
            return;
        }
        const double perEpoch = (times.epochs.last() - times.epochs.first()) / (times.epochs.size() - 1);
        state.counters["interpreter_start_s"] = times.first;
        state.counters["data_preparation_s"] = times.epochs.first() - perEpoch - times.first;
        state.counters["epochs_s"] = times.epochs.last() - (times.epochs.first() - perEpoch);
        state.counters["epoch_s"] = perEpoch;
        state.counters["finish_and_load_s"] = total - times.epochs.last();
        state.counters["epochs"] = times.epochs.size();
    }
}
BENCHMARK(BM_TrainButtonToLoadedModel)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("OMP_WAIT_POLICY", "PASSIVE");
    QApplication app(argc, argv);
    const QTemporaryDir settingsDir; // the run leaves the user's interpreter setting alone
    isolateSettings(settingsDir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
