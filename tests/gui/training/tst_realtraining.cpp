// TRAIN end to end: a small spoken dataset (espeak-ng words, sox noise) made by the Python fixtures, the
// real trainer script on the real interpreter (two epochs instead of the default twenty, added by a
// wrapper around /usr/bin/python3), and the package it writes loaded as the active model.

#include "FixedProjectEditor.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "common/Json.h"
#include "project/ui/TrainingOptionsPanel.h"
#include "training/ui/TrainingTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class RealTrainingTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    FixedProjectEditor editor;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<TrainingTab> tab;

    template <typename T> T *widget(const char *name) { return content->findChild<T *>(QString::fromLatin1(name)); }

    // Builds the fixture project; returns its file path.
    QString makeDataset()
    {
        QProcess python;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PYTHONPATH", QStringLiteral(SONAVEX_SOURCE_DIR) + "/tests/python");
        python.setProcessEnvironment(env);
        python.start("/usr/bin/python3", {"-c", "import sonavex_fixtures as fx, sys\n"
                                                "print(fx.small_dataset(sys.argv[1]).project_path)",
                                          dir.filePath("project")});
        if (!python.waitForFinished(120000) || python.exitCode() != 0)
            return QString();
        return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    }

    QString writeWrapper()
    {
        const QString path = dir.filePath("python-two-epochs");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\nexec /usr/bin/python3 \"$@\" --epochs 2\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A copy of one TRAIN sidecar as a new live-feedback sample (same WAV, new id).
    void addFeedbackSample(const QString &guided, const QString &trainSession)
    {
        for (const QString &name : QDir(guided).entryList({"*.json"})) {
            QFile file(guided + "/" + name);
            file.open(QIODevice::ReadOnly);
            QJsonObject sidecar;
            parseJsonObject(file.readAll(), &sidecar);
            if (sidecar.value("session_id").toString() != trainSession)
                continue;
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            sidecar.insert("sample_id", id);
            sidecar.insert("source", "live_feedback");
            QFile copy(guided + "/" + id + ".json");
            copy.open(QIODevice::WriteOnly);
            copy.write(indentedJson(sidecar));
            return;
        }
    }

private slots:
    void trainsAndLoadsTheModel()
    {
        isolateSettings(settingsDir);
        const QString projectFile = makeDataset();
        QVERIFY2(!projectFile.isEmpty(), "the Python fixture could not build the dataset");
        QFile file(projectFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject object;
        QVERIFY(parseJsonObject(file.readAll(), &object));
        const Project project = Project::fromJson(object);

        workbench = std::make_unique<Workbench>(PackageBytes());
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        auto *options = new TrainingOptionsPanel(content.get());
        content->layout()->addWidget(options);
        options->setOptions(project.training);
        editor.project = project;
        workbench->project().setEditor(&editor);
        workbench->project().opened(projectFile, project);
        tab = std::make_unique<TrainingTab>(*workbench, prompter, content.get());

        widget<QLineEdit>("autoPython")->setText(writeWrapper());
        widget<QComboBox>("autoDevice")->setCurrentText("CPU");
        widget<QPushButton>("autoStart")->click();
        QVERIFY(tab->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isRunning(), 110000);

        const QString log = widget<QPlainTextEdit>("autoLog")->toPlainText();
        QVERIFY2(widget<QLabel>("autoSummary")->text().startsWith("Training complete | validation "), qPrintable(log));
        QVERIFY(log.contains("Epoch 2/2 | validation "));
        QVERIFY(log.contains("\nSNX_AUTO_PASS\n"));
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(workbench->models().hasModel());
        QCOMPARE(workbench->models().model().classRecords(), project.classes);
        QCOMPARE(widget<QLabel>("autoBandStatus")->text(), QString("Next TRAIN: 200-5000 | Loaded model: 200-5000"));
        QCOMPARE(widget<QLabel>("autoDatasetStatus")->text(),
                 QString("Active TRAIN and VALIDATION sample metadata match the training run."));

        // The application's fingerprint follows the trainer's: one new feedback sample in TRAIN changes it.
        QString trainSession;
        QFile roles(project.path("dataset") + "/session_roles.json");
        QVERIFY(roles.open(QIODevice::ReadOnly));
        QJsonObject rolesObject;
        QVERIFY(parseJsonObject(roles.readAll(), &rolesObject));
        const QJsonObject map = rolesObject.value("roles").toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().toString() == "train")
                trainSession = it.key();
        addFeedbackSample(project.path("dataset") + "/guided", trainSession);
        tab->enterTab();
        QCOMPARE(widget<QLabel>("autoDatasetStatus")->text(),
                 QString("TRAIN or VALIDATION sample metadata changed since training. Retrain to include these "
                         "changes. New feedback samples: 1."));
    }

    void cleanupTestCase()
    {
        tab.reset();
        content.reset();
        workbench.reset();
    }
};

QTEST_MAIN(RealTrainingTest)
#include "tst_realtraining.moc"
