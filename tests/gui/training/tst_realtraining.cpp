// TRAIN end to end in the main window: a small spoken dataset (espeak-ng words, sox noise) made by the
// Python fixtures, the real trainer script with its default epochs on the real interpreter, the package it
// writes loaded as the active model, the Live Test tab deciding a held-out TEST clip with it, the dataset
// status following exclusions and feedback, and Stop during a real run keeping the model.

#include "IsolatedSettings.h"
#include "PythonFixture.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "common/Json.h"
#include "project/ui/ProjectTab.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    QJsonObject object;
    if (file.open(QIODevice::ReadOnly))
        parseJsonObject(file.readAll(), &object);
    return object;
}

void writeObject(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(indentedJson(object));
}

} // namespace

class RealTrainingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<MainWindow> window;
    QString guided;
    QJsonObject roles;

    template <typename T> T *onPage(const char *page, const char *name)
    {
        return window->tabContent(QString::fromLatin1(page))->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *page, const char *label) { return onPage<QLabel>(page, label)->text(); }

    // Sidecar paths of the samples of one role and class name (any class when empty).
    QStringList sidecars(const QString &role, const QString &className = QString())
    {
        QStringList result;
        for (const QString &name : QDir(guided).entryList({"*.json"}, QDir::Files, QDir::Name)) {
            const QJsonObject sidecar = readObject(guided + "/" + name);
            if (roles.value(sidecar.value("session_id").toString()).toString() == role
                && (className.isEmpty() || sidecar.value("class_name").toString() == className))
                result << guided + "/" + name;
        }
        return result;
    }

    void setExcluded(const QString &sidecarPath)
    {
        QJsonObject sidecar = readObject(sidecarPath);
        sidecar.insert("excluded", true);
        writeObject(sidecarPath, sidecar);
    }

    // A copy of one TRAIN pair as a new live-feedback sample (same audio, new id).
    void addFeedbackSample()
    {
        const QString source = sidecars("train").first();
        QJsonObject sidecar = readObject(source);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(QFile::copy(source.left(source.size() - 4) + "wav", guided + "/" + id + ".wav"));
        sidecar.insert("sample_id", id);
        sidecar.insert("wav", id + ".wav");
        sidecar.insert("source", "live_feedback");
        sidecar.insert("excluded", false);
        writeObject(guided + "/" + id + ".json", sidecar);
    }

    // The Training tab's dataset status as shown when the tab becomes current.
    QString datasetStatusOnEntering()
    {
        auto *tabs = window->findChild<QTabWidget *>();
        tabs->setCurrentWidget(window->findChild<QWidget *>("tab6"));
        tabs->setCurrentWidget(window->findChild<QWidget *>("tab5"));
        return text("tab5", "autoDatasetStatus");
    }

    void startTraining()
    {
        onPage<QLineEdit>("tab5", "autoPython")->setText("/usr/bin/python3");
        onPage<QComboBox>("tab5", "autoDevice")->setCurrentText("CPU");
        onPage<QPushButton>("tab5", "autoStart")->click();
        QVERIFY(window->workbench().busy().automaticTraining);
    }

    bool trainingEnds()
    {
        return QTest::qWaitFor([this] { return !window->workbench().busy().automaticTraining; }, 170000);
    }

private slots:
    void initTestCase()
    {
        isolateSettings(settingsDir);
        // Three commands, UNKNOWN and SILENCE spoken by five TRAIN, two VALIDATION and one TEST voice.
        const QString projectFile = threeCommandProject(dir.filePath("project"));
        QVERIFY2(!projectFile.isEmpty(), "the Python fixture could not build the dataset");
        const QJsonObject project = readObject(projectFile);
        guided = project.value("paths").toObject().value("dataset").toString() + "/guided";
        roles = readObject(guided + "/../session_roles.json").value("roles").toObject();
        window = std::make_unique<MainWindow>(&prompter);
        window->project().loadProjectIntoEditor(project);
        window->workbench().project().opened(projectFile, window->workbench().project().edited());
        QVERIFY(window->workbench().project().isProjectSavedAndClean());
    }

    void trainsWithTheDefaultEpochsAndLoadsTheModel()
    {
        auto *progress = onPage<QProgressBar>("tab5", "autoProgress");
        QList<int> progressValues;
        connect(progress, &QProgressBar::valueChanged, this, [&](int value) {
            if (progress->maximum() == 20)
                progressValues << value;
        });
        startTraining();
        QVERIFY(trainingEnds());

        const QString log = onPage<QPlainTextEdit>("tab5", "autoLog")->toPlainText();
        QVERIFY2(text("tab5", "autoSummary").startsWith("Training complete | validation "), qPrintable(log));
        QVERIFY(log.contains("Epoch 20/20 | validation "));
        QVERIFY(log.contains("\nTrainer finished: all checks passed.\n"));
        QVERIFY2(progressValues.contains(1) && progressValues.contains(10), "the progress bar follows the epochs");
        QCOMPARE(progress->value(), 100);
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(window->workbench().models().hasModel());
        QCOMPARE(window->workbench().models().model().classRecords(),
                 window->workbench().project().saved().classes);
        QCOMPARE(text("tab5", "autoBandStatus"), QString("Next TRAIN: 200-5000 | Loaded model: 200-5000"));
        QCOMPARE(text("tab5", "autoDatasetStatus"),
                 QString("Active TRAIN and VALIDATION sample metadata match the training run."));
    }

    void liveTestDecidesAHeldOutClip()
    {
        // A TEST speaker the model never heard, saying one of the commands.
        window->findChild<QTabWidget *>()->setCurrentWidget(window->findChild<QWidget *>("tab6"));
        const QString sidecar = sidecars("test", "STOP").first();
        prompter.answerText(sidecar.left(sidecar.size() - 4) + "wav");
        onPage<QPushButton>("tab6", "liveWav")->click();
        const QString result = text("tab6", "liveResult");
        // The score against the 0.95 threshold varies from run to run; the top class must not.
        QVERIFY2(QRegularExpression("^(Accepted|Below confidence threshold) \\| top: STOP \\(").match(result).hasMatch(),
                 qPrintable(result));
    }

    void datasetStatusFollowsTheTrainingRows()
    {
        const QString match = QStringLiteral("Active TRAIN and VALIDATION sample metadata match the training run.");
        const QString changed = QStringLiteral("TRAIN or VALIDATION sample metadata changed since training. "
                                               "Retrain to include these changes.");
        QCOMPARE(datasetStatusOnEntering(), match);
        setExcluded(sidecars("test").first()); // TEST rows are not part of training
        QCOMPARE(datasetStatusOnEntering(), match);
        setExcluded(sidecars("train", "AVANTI").first());
        QCOMPARE(datasetStatusOnEntering(), changed);
        addFeedbackSample();
        QCOMPARE(datasetStatusOnEntering(), changed + " New feedback samples: 1.");
    }

    void stopDuringARealRunKeepsTheModel()
    {
        const QString modelSha256 = window->workbench().models().model().clipModelSha256();
        QVERIFY(!modelSha256.isEmpty());
        const QString runs = window->workbench().project().saved().path("checkpoints") + "/simple_v1";
        const QStringList before = QDir(runs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        startTraining();
        auto *log = onPage<QPlainTextEdit>("tab5", "autoLog");
        QVERIFY(QTest::qWaitFor([log] { return log->toPlainText().contains("Epoch 1/20"); }, 120000));
        onPage<QPushButton>("tab5", "autoStop")->click();
        QVERIFY(trainingEnds());
        QCOMPARE(text("tab5", "autoSummary"), QString("Cancelled; previous model retained."));
        QVERIFY(!log->toPlainText().contains("Epoch 20/20"));
        QCOMPARE(window->workbench().models().model().clipModelSha256(), modelSha256);
        const QStringList after = QDir(runs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(after.size(), before.size() + 1); // the stopped run's folder stays for inspection
    }

    void cleanupTestCase() { window.reset(); }
};

QTEST_MAIN(RealTrainingTest)
#include "tst_realtraining.moc"
