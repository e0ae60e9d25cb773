// A model trained in the test: a small spoken dataset (espeak-ng words, sox noise) made by the Python
// fixtures and the real trainer script on the real interpreter. Its package is loaded as the project's
// model; the Export tab writes what `snxrun pack` writes, `snxrun classify` decides the dataset's clips as
// the application does, and the model report shows the figures that report.json holds.

#include "ReportTestSupport.h"
#include "ScriptedPrompter.h"
#include "SnxrunAgreement.h"
#include "common/Json.h"
#include "models/ui/ExportTab.h"
#include "report/ui/ModelReportTab.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Yields an empty object when the file cannot be opened, so a missing report.json or project file
// makes the later comparisons fail instead of crashing; whether the parse succeeded is not
// checked.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    QJsonObject object;
    if (file.open(QIODevice::ReadOnly))
        parseJsonObject(file.readAll(), &object);
    return object;
}

QString percent(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 2) + "%";
}

} // namespace

class TrainedModelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString projectFile;
    QString package;
    ScriptedPrompter prompter;
    report_test::FixedLiveSession live;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<ExportTab> exportTab;
    std::unique_ptr<ModelReportTab> reportTab;

    // Runs a child process and waits for it, returning true only when it finished within the wait
    // and exited with code 0; on a timeout or a non-zero exit its stderr goes to the test log.
    static bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets `import sonavex_fixtures` in the inline script resolve to the test helpers under
        // tests/python.
        env.insert("PYTHONPATH", QStringLiteral(SONAVEX_SOURCE_DIR) + "/tests/python");
        env.insert("OMP_NUM_THREADS", "1");
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        // The wait is 240000 ms, four minutes, and covers the three-epoch training run as well as
        // the dataset fixture.
        const bool finished = process.waitForFinished(240000);
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        if (!finished || process.exitCode() != 0)
            qWarning() << process.readAllStandardError();
        return finished && process.exitCode() == 0;
    }

    // Rereads the package's report.json on each call, so it reflects whatever the trainer wrote.
    QJsonObject report() const { return readJson(package + "/report.json"); }

    // The dataset's WAV files, in name order.
    QStringList datasetClips() const
    {
        QStringList clips;
        // The clips live in dataset/guided beside the project file; sorting by name keeps the list
        // order the same from run to run.
        const QDir guided(QFileInfo(projectFile).dir().filePath("dataset/guided"));
        for (const QString &name : guided.entryList({"*.wav"}, QDir::Files, QDir::Name))
            clips << guided.filePath(name);
        return clips;
    }

private slots:
    void initTestCase()
    {
        // The inline script receives the project directory as sys.argv[1] and prints the path of
        // the project it created, which becomes projectFile.
        QVERIFY(run("/usr/bin/python3",
                    {"-c", "import sonavex_fixtures as fx, sys\nprint(fx.small_dataset(sys.argv[1]).project_path)",
                     dir.filePath("project")},
                    &projectFile));
        package = dir.filePath("project/checkpoints/simple_v1/run/model");
        // The output folder must exist before the trainer writes the package into it.
        QVERIFY(QDir().mkpath(package));
        // `-B` keeps Python from writing bytecode files into the source tree; the three epochs are
        // why the report's history is later expected to hold three entries.
        QVERIFY(run("/usr/bin/python3", {"-B", QStringLiteral(SONAVEX_SOURCE_DIR) + "/src/training/scripts/auto_trainer.py",
                                         "--project", projectFile, "--out", package, "--device", "cpu", "--epochs", "3"}));

        const Project project = Project::fromJson(readJson(projectFile));
        workbench = std::make_unique<Workbench>(PackageBytes());
        // The workbench opens the project with the same file path and contents that the fixture
        // wrote, so the export and the report compare against that saved state.
        workbench->project().opened(projectFile, project);
        content = std::make_unique<QWidget>();
        // The layout is installed on content before either tab is constructed with content.
        new QVBoxLayout(content.get());
        exportTab = std::make_unique<ExportTab>(*workbench, prompter, content.get());
        reportTab = std::make_unique<ModelReportTab>(*workbench, prompter, content.get(), live);
        // The trained package becomes the project's model; every later test reads it through the
        // workbench.
        QVERIFY(workbench->models().loadModelFolder(package, true));
    }

    void exportMatchesSnxrunAndDecidesLikeTheApplication()
    {
        // Clearing first means only the prompts from this export are counted.
        prompter.clear();
        const QString target = dir.filePath("trained");
        // The queued text answers the save prompt; the name is given without an extension, and the
        // confirmation shows that ".vcm" is appended.
        prompter.answerText(target);
        content->findChild<QPushButton *>("exportModel")->click();
        // The vocabulary, band (200-5000) and dataset all match: no question, the project's name proposed.
        QCOMPARE(prompter.shown().size(), 2);
        QCOMPARE(prompter.shown()[0].text, QFileInfo(projectFile).dir().filePath("reports/Fixture.vcm"));
        QCOMPARE(prompter.shown()[1].text, "Model saved:\n" + target + ".vcm");

        QFile exported(target + ".vcm");
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QByteArray bytes = exported.readAll();
        QVERIFY(bytes.startsWith("VCMODEL2"));
        // The exported file must match byte for byte what snxrun packs from the same package
        // folder.
        QCOMPARE(bytes, snxrun_agreement::packed(package, dir.filePath("packed.vcm")));

        const QStringList clips = datasetClips();
        // 36 clips is the whole dataset: 18 TRAIN originals plus 9 VALIDATION plus 9 TEST, the
        // counts the report test expects.
        QCOMPARE(clips.size(), 36);
        // An empty list means that, for every clip, snxrun on the exported file decides the same
        // way as the workbench's recognizer.
        QCOMPARE(snxrun_agreement::disagreeingClips(workbench->models().recognizer(), target + ".vcm", clips), QStringList());
    }

    void reportShowsTheStoredFigures()
    {
        // The stored figures are read first so the expected cells come from the same report.json
        // the page is built from.
        const QJsonObject stored = report();
        reportTab->refresh();
        const QString page = reportTab->report().html;
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
        // Every section heading is present, and in the order allSections gives.
        QCOMPARE(report_test::sectionHeadings(page), report_test::allSections());
        QVERIFY(page.contains("<p>Report SHA256 verified against model metadata.</p>"));
        // Fixed rows come from the fixture dataset: 108 augmented TRAIN samples are the 18
        // originals plus 90 synthetic. Rows that depend on training (best epoch, accuracy) come
        // from the stored report.
        for (const QStringList &cells : QList<QStringList>{
                 {"Model source", "Project"},
                 {"Native format", "KOVACLP2"},
                 {"Trainable parameters (CNN including BatchNorm)", "22427"},
                 {"Filter loaded / next TRAIN", "200-5000 / 200-5000"},
                 {"Vocabulary matches saved project", "Yes"},
                 {"Training dataset", "Active TRAIN and VALIDATION sample metadata match the training run."},
                 {"Feedback not included in this model", "0"},
                 {"Backend", "cpu"},
                 {"TRAIN originals", "18"},
                 {"TRAIN total with augmentation", "108"},
                 {"TRAIN synthetic", "90"},
                 {"VALIDATION count", "9"},
                 {"TEST reserved", "9"},
                 {"Best epoch", QString::number(stored.value("best_epoch").toInt())},
                 {"Best validation accuracy", percent(stored.value("validation_accuracy").toDouble())},
                 {"Recorded training setting", "optimizer: AdamW"},
                 {"STOP", "6", "3"}}) {
            // The failure message is the joined row, so a failing check names the missing row.
            QVERIFY2(page.contains(report_test::row(cells)), qPrintable(cells.join(" | ")));
        }
        // Section 7 from the stored matrix; section 8 one row per stored epoch, the selected one marked.
        const QJsonArray confusion = stored.value("validation_confusion").toArray();
        // Correct validation clips are the diagonal of the stored confusion matrix; for example,
        // [[3,1],[0,5]] gives 3 + 5 = 8, printed as "Correct 8 / 9 (".
        int correct = 0;
        for (int i = 0; i < confusion.size(); ++i)
            correct += confusion[i].toArray()[i].toInt();
        QVERIFY(page.contains(QString("<p>Correct %1 / 9 (").arg(correct)));
        const QJsonArray history = stored.value("history").toArray();
        QCOMPARE(history.size(), 3);
        for (const QJsonValue &entry : history) {
            const QJsonObject e = entry.toObject();
            const int epoch = e.value("epoch").toInt();
            // One row per epoch: the epoch, its validation accuracy as a percentage, its loss to
            // five decimals, and "BEST" only on the stored best epoch (empty otherwise).
            QVERIFY(page.contains(report_test::row({QString::number(epoch), percent(e.value("validation_accuracy").toDouble()),
                                                     QString::number(e.value("validation_loss").toDouble(), 'f', 5),
                                                     epoch == stored.value("best_epoch").toInt() ? "BEST" : ""})));
        }
        // The threshold curve from the trainer's per-clip results: the counts at 0.95 agree with the sessions.
        const QJsonArray clips = stored.value("validation_clips").toArray();
        QCOMPARE(clips.size(), 9);
        int commands = 0, acceptedCorrect = 0, wrongAccepts = 0;
        for (const QJsonValue &entry : clips) {
            const QJsonObject clip = entry.toObject();
            // A clip counts as accepted only if it is a candidate and its score reaches 0.95. The
            // score is converted to float first, so the comparison has the same precision as the
            // 0.95f threshold.
            const bool accepted = clip.value("candidate").toBool() && float(clip.value("score").toDouble()) >= 0.95f;
            const bool command = clip.value("label").toInt() == 0; // STOP, the project's one command
            commands += command;
            // Accepted-correct needs a STOP clip, accepted, with top class 0; an accepted STOP
            // clip with any other top class counts as a wrong accept instead.
            acceptedCorrect += command && accepted && clip.value("top").toInt() == 0;
            wrongAccepts += command && accepted && clip.value("top").toInt() != 0;
        }
        // The count rebuilt from the per-clip results must agree with the first stored validation
        // session.
        const QJsonObject session = stored.value("validation_sessions").toArray().first().toObject();
        QCOMPARE(acceptedCorrect, session.value("correct_accepted").toInt());
        QVERIFY(page.contains(QString("<p>At the 0.95 default: commands accepted-correct %1 / %2, wrong accepts %3, "
                                      "UNKNOWN accepted ").arg(acceptedCorrect).arg(commands).arg(wrongAccepts)));
        QCOMPARE(report_test::imageSources(page).size(), 3);
        // Of the three images, the second must come after the threshold-curve heading, which is
        // where the curve is drawn.
        QVERIFY(page.indexOf(report_test::imageSources(page)[1]) > page.indexOf("<h3>Validation threshold curve</h3>"));
    }

    // A live-feedback sample added after training: the report counts it and the export asks first.
    void newFeedbackIsReportedAndAsked()
    {
        const QDir guided(QFileInfo(projectFile).dir().filePath("dataset/guided"));
        // The first sidecar by name is copied as a template; only its identity, session and source
        // fields are changed.
        const QString name = guided.entryList({"*.json"}, QDir::Files, QDir::Name).first();
        QJsonObject sidecar = readJson(guided.filePath(name));
        const QJsonObject roles = readJson(QFileInfo(projectFile).dir().filePath("dataset/session_roles.json"));
        const QJsonObject map = roles.value("roles").toObject();
        // QJsonObject iterates keys in sorted order, so if several sessions have the train role,
        // the last of them is the one used.
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it.value().toString() == "train")
                sidecar["session_id"] = it.key();
        // A fresh UUID gives both a new sample_id and a file name that cannot overwrite an
        // existing sidecar.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        sidecar["sample_id"] = id;
        sidecar["source"] = "live_feedback";
        QFile copy(guided.filePath(id + ".json"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(indentedJson(sidecar));
        copy.close();

        // After the refresh, the added sidecar is counted as one feedback sample not included in
        // the model.
        reportTab->refresh();
        QVERIFY(reportTab->report().html.contains(report_test::row({"Feedback not included in this model", "1"})));
        prompter.clear();
        // Answering No should leave the export at the question, so the only message recorded is
        // that question.
        prompter.answerButton(QMessageBox::No);
        content->findChild<QPushButton *>("exportModel")->click();
        QCOMPARE(prompter.messageTexts(),
                 QStringList{"TRAIN or VALIDATION sample metadata changed since training. Retrain to include these "
                             "changes. New feedback samples: 1. Export the current model anyway?"});
    }

    // The tabs are released before content and the workbench, both of which they were constructed
    // with.
    void cleanupTestCase()
    {
        reportTab.reset();
        exportTab.reset();
        content.reset();
        workbench.reset();
    }
};

QTEST_MAIN(TrainedModelTest)
#include "tst_trainedmodel.moc"
