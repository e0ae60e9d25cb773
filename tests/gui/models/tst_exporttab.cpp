// The Export tab's "Export VCM..." on the built-in model: the checks in their order with every message,
// the suggested name, the extension and replace rules, the atomic write, and a file that is byte for byte
// what `snxrun pack` makes of the same package and that `snxrun classify` decides like the application.

#include "ProjectEdits.h"
#include "ScriptedPrompter.h"
#include "SnxrunAgreement.h"
#include "models/BuiltinModel.h"
#include "models/ModelFiles.h"
#include "models/ui/ExportTab.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Exact message texts; the cases compare prompts with these strings, so any change in wording must
// be made here too.
const QString kTitle = "Export";
const QString kVocabulary = "Save the project and train a model compatible with its current vocabulary first.";
const QString kBand = "Loaded model uses a different band from the project. Export its original filter anyway?";
const QString kUnverifiable = "Cannot verify the current dataset. Check the saved project paths, sample metadata and "
                              "session roles.";

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY here returns only from this helper; the calling case goes on, with the failure
// recorded.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class ExportTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> temporary;
    QDir dir;
    // Lives for the whole run and is cleared in init, so queued answers and shown prompts never
    // carry over between cases.
    ScriptedPrompter prompter;
    // Created in the order workbench, content, tab; cleanup releases them in reverse, so the tab
    // goes before the widget and workbench it was built on.
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<ExportTab> tab;

    void exportModel()
    {
        content->findChild<QPushButton *>("exportModel")->click();
    }

    // A saved project with the built-in vocabulary, its band off, its dataset folder in place.
    Project openKovaProject(const QString &fileName = "Kova.snx.json")
    {
        // Registers the project as opened from `fileName` without writing the file. Its classes
        // equal the built-in ones and its band is off, so the vocabulary and band checks pass
        // against the built-in model.
        Project project;
        project.name = "Kova";
        for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"}) {
            dir.mkpath(key);
            project.paths.insert(key, dir.filePath(key));
        }
        // The dataset checks need this folder; removing it makes the dataset unverifiable.
        dir.mkpath("dataset/guided");
        project.classes = workbench->models().builtinClassRecords();
        project.training.bandEnabled = false;
        workbench->project().opened(dir.filePath(fileName), project);
        return project;
    }

    // Only message texts: file dialogs are shown but, as the replace case relies on, are not part
    // of this list.
    QStringList messages() const { return prompter.messageTexts(); }

private slots:
    void init()
    {
        temporary = std::make_unique<QTemporaryDir>();
        QVERIFY(temporary->isValid());
        dir = QDir(temporary->path());
        prompter.clear();
        // Each case gets a new workbench holding the built-in model, with no project open.
        workbench = std::make_unique<Workbench>(builtinmodel::package());
        content = std::make_unique<QWidget>();
        // The layout is owned by `content`; the tab adds its widgets into it.
        new QVBoxLayout(content.get());
        tab = std::make_unique<ExportTab>(*workbench, prompter, content.get());
        QVERIFY(workbench->models().loadBuiltinModel(builtinmodel::commandLabel));
    }

    void cleanup()
    {
        tab.reset();
        content.reset();
        workbench.reset();
        temporary.reset();
    }

    void showsTheHeldModel()
    {
        QCOMPARE(content->findChild<QLabel *>("exportInfo")->text(), workbench->models().summary());
        QCOMPARE(content->findChild<QPushButton *>("exportModel")->text(), QString("Export VCM..."));
        workbench->models().clear("No project model. Train first.");
        QCOMPARE(content->findChild<QLabel *>("exportInfo")->text(), QString("No project model. Train first."));
    }

    void withoutModelOnlyWarns()
    {
        // With no model held, the export stops at a single warning, before any save dialog.
        workbench->models().clear("No model");
        exportModel();
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown()[0].icon, QMessageBox::Warning);
        QCOMPARE(prompter.shown()[0].title, kTitle);
        QCOMPARE(prompter.shown()[0].text, QString("Train or load a model first."));
    }

    // Without a project the vocabulary, band and dataset checks are skipped.
    void builtinModelWithoutProjectMatchesSnxrun()
    {
        // The chosen name has no extension; the export appends ".vcm", as the saved message shows.
        const QString target = dir.filePath("kova");
        prompter.answerText(target);
        exportModel();
        QCOMPARE(prompter.shown().size(), 2);
        QCOMPARE(prompter.shown()[0].kind, ScriptedPrompter::Kind::SaveFile);
        QCOMPARE(prompter.shown()[0].title, QString("Export Voice Command Model"));
        QCOMPARE(prompter.shown()[0].text, QString("VoiceCommandModel.vcm"));
        QCOMPARE(prompter.shown()[1].icon, QMessageBox::Information);
        QCOMPARE(prompter.shown()[1].title, kTitle);
        QCOMPARE(prompter.shown()[1].text, "Model saved:\n" + target + ".vcm");

        const QByteArray exported = readAll(target + ".vcm");
        const PackageBytes builtin = builtinmodel::package();
        // Writes the built-in package's two files into a folder so `snxrun pack` can build its own
        // VCM from the same input for a byte-for-byte comparison.
        const QString package = dir.filePath("package");
        QDir().mkpath(package);
        writeAll(modelfiles::inFolder(package, modelfiles::clipModel), builtin.clipModel);
        writeAll(modelfiles::inFolder(package, modelfiles::metadata), builtin.metadata);
        QVERIFY(exported.startsWith("VCMODEL1"));
        QCOMPARE(exported, snxrun_agreement::packed(package, dir.filePath("packed.vcm")));

        const QStringList clips = snxrun_agreement::writeTestClips(dir.path());
        QCOMPARE(clips.size(), 4);
        // An empty list means every one of the four clips got the same decision from the file as
        // from the application's recognizer.
        QCOMPARE(snxrun_agreement::disagreeingClips(workbench->models().recognizer(), target + ".vcm", clips), QStringList());
    }

    void replacingAnExistingFileIsAskedFirst()
    {
        const QString target = dir.filePath("model.vcm");
        writeAll(target, "previous");
        // "model" gets ".vcm" appended and then names the existing file, so the replace question
        // comes first; answering No leaves "previous" in place.
        prompter.answerText(dir.filePath("model"));
        prompter.answerButton(QMessageBox::No);
        exportModel();
        QCOMPARE(messages(), QStringList{"Replace existing file?\n" + target});
        QCOMPARE(prompter.shown().last().title, kTitle);
        QCOMPARE(readAll(target), QByteArray("previous"));

        prompter.answerText(target); // already ending in .vcm: still asked, since the dialog never asks
        prompter.answerButton(QMessageBox::Yes);
        exportModel();
        // The prompter keeps every prompt shown in the case, so messages() holds both runs in
        // order.
        QCOMPARE(messages(), (QStringList{"Replace existing file?\n" + target, "Replace existing file?\n" + target,
                                           "Model saved:\n" + target}));
        QVERIFY(readAll(target).startsWith("VCMODEL1"));
    }

    void cancelledDialogStops()
    {
        // An empty answer is a cancelled dialog: nothing follows it, and no file appears in the
        // folder.
        prompter.answerText(QString());
        exportModel();
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(dir.entryList(QDir::Files), QStringList());
    }

    void failedWriteLeavesTheTargetAlone_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("asksToReplace");
        // A missing parent folder is not asked about, since nothing exists to replace. A folder
        // named taken.vcm exists, so the question is asked, and after Yes the write still fails.
        QTest::newRow("missing folder") << "missing/model.vcm" << false;
        QTest::newRow("folder in the way") << "taken.vcm" << true;
    }

    void failedWriteLeavesTheTargetAlone()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, asksToReplace);
        dir.mkpath("taken.vcm/inside");
        prompter.answerText(dir.filePath(chosen));
        prompter.answerButton(QMessageBox::Yes);
        exportModel();
        QStringList expected{"Cannot write VCM"};
        if (asksToReplace)
            expected.prepend("Replace existing file?\n" + dir.filePath(chosen));
        QCOMPARE(messages(), expected);
        QCOMPARE(prompter.shown().last().icon, QMessageBox::Warning);
        // After a failed write the folder in the way keeps its content, and no missing folder is
        // created.
        QVERIFY(QFileInfo(dir.filePath("taken.vcm/inside")).isDir());
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
    }

    void unsavedProjectIsRefusedEvenWithTheSameVocabulary()
    {
        openKovaProject();
        // The edit leaves the project unsaved, which is refused even though its classes still
        // match the model.
        renameEdited(workbench->project(), "Edited");
        exportModel();
        QCOMPARE(messages(), QStringList{kVocabulary});
        QCOMPARE(prompter.shown()[0].icon, QMessageBox::Warning);
    }

    void otherVocabularyIsRefused()
    {
        Project project = openKovaProject();
        // Only the case of one class name changes, and it is saved, so the vocabulary difference
        // alone causes the refusal.
        project.classes[0].name = "kova";
        workbench->project().saved(dir.filePath("Kova.snx.json"), project);
        exportModel();
        QCOMPARE(messages(), QStringList{kVocabulary});
    }

    void matchingProjectSuggestsItsNameInTheReportsFolder()
    {
        // The suggested name comes from the project file name, Kitchen, not from the project name
        // "Kova". No text is queued, so the export stops after the dialog.
        openKovaProject("Kitchen.snx.json");
        exportModel();
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown()[0].kind, ScriptedPrompter::Kind::SaveFile);
        QCOMPARE(prompter.shown()[0].text, dir.filePath("reports/Kitchen.vcm"));
    }

    void bandDifferenceIsAsked()
    {
        Project project = openKovaProject();
        // A saved project with its band on differs from the built-in model, whose band-pass is
        // off; No stops the export before the save dialog.
        project.training.bandEnabled = true;
        workbench->project().saved(dir.filePath("Kova.snx.json"), project);
        prompter.answerButton(QMessageBox::No);
        exportModel();
        QCOMPARE(messages(), QStringList{kBand});
        QCOMPARE(prompter.shown()[0].icon, QMessageBox::Question);
        QCOMPARE(prompter.shown()[0].title, kTitle);

        prompter.answerButton(QMessageBox::Yes);
        prompter.answerText(dir.filePath("banded.vcm"));
        exportModel();
        QCOMPARE(messages(), (QStringList{kBand, kBand, "Model saved:\n" + dir.filePath("banded.vcm")}));
    }

    void datasetDifferenceIsAsked()
    {
        openKovaProject();
        // Without dataset/guided the dataset cannot be checked; the question ends with "Export the
        // current model anyway?".
        QVERIFY(QDir(dir.filePath("dataset/guided")).removeRecursively());
        prompter.answerButton(QMessageBox::No);
        exportModel();
        QCOMPARE(messages(), QStringList{kUnverifiable + " Export the current model anyway?"});
        QCOMPARE(prompter.shown()[0].icon, QMessageBox::Question);

        prompter.answerButton(QMessageBox::Yes);
        exportModel();
        // After Yes, the third prompt is the save dialog; no text is queued, so the export stops
        // there.
        QCOMPARE(prompter.shown().size(), 3);
        QCOMPARE(prompter.shown()[2].kind, ScriptedPrompter::Kind::SaveFile);
    }
};

QTEST_MAIN(ExportTabTest)
#include "tst_exporttab.moc"
