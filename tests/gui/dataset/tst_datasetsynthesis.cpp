// Synthesize samples... in the Dataset tab: the dialog's count and preview, the written samples in the
// table with the source filter, a refused request that writes nothing, a cancelled dialog, and the result's
// sentence about unknown words a voice could not say.
#include "DatasetTabHarness.h"
#include "dataset/ui/SynthesisDialog.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// Lists every file under dir recursively and sorts it, so before and after snapshots compare equal
// regardless of iteration order.
QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// A flite that cannot say the first word other than the command texts that each voice is asked to say
// (it fails like festival, with an error line, on that word ever after) and writes that word to
// failed/<voice> under `root`. Its folder, with the other programs synthesis runs, is all of PATH while it
// lives (so the script uses shell built-ins only).
class FailingFlite
{
public:
    // Remembers the current PATH for the destructor. sox and espeak-ng are linked into the bin
    // folder because that folder becomes the whole PATH.
    explicit FailingFlite(const QString &root) : m_bin(root + "/bin"), m_failed(root + "/failed"), m_path(qgetenv("PATH"))
    {
        QDir().mkpath(m_bin);
        QDir().mkpath(m_failed);
        for (const char *tool : {"sox", "espeak-ng"})
            QFile::link(QStandardPaths::findExecutable(tool), m_bin + "/" + tool);
        // The script takes the values after -voice and -t and skips "go" and "halt". The first
        // other text a voice gets is stored in failed/<voice>; from then on that exact text fails
        // with exit 1, and any other call execs the real flite. Its absolute path is filled in
        // here, since PATH no longer reaches it.
        const QString script = QString(R"sh(#!/bin/sh
for argument in "$@"; do
  [ "$previous" = -voice ] && voice=$argument
  [ "$previous" = -t ] && text=$argument
  previous=$argument
done
if [ -n "$text" ] && [ "$text" != go ] && [ "$text" != halt ]; then
  [ -f "%1/$voice" ] || echo "$text" > "%1/$voice"
  read -r failed < "%1/$voice"
  if [ "$text" = "$failed" ]; then
    echo "SIOD ERROR: wrong type of argument to get_c_val" >&2
    exit 1
  fi
fi
exec %2 "$@"
)sh").arg(m_failed, QStandardPaths::findExecutable("flite"));
        fixture::writeFile(m_bin + "/flite", script.toUtf8());
        // The script must be executable by its owner, or synthesis cannot run it through PATH.
        QFile::setPermissions(m_bin + "/flite", QFile::permissions(m_bin + "/flite") | QFile::ExeOwner);
        qputenv("PATH", m_bin.toLocal8Bit());
    }
    // Restores the saved PATH; the test holds the object as a local, so PATH returns when the test
    // ends.
    ~FailingFlite() { qputenv("PATH", m_path); }

    // The word each voice could not say.
    QMap<QString, QString> failed() const
    {
        QMap<QString, QString> words;
        for (const QFileInfo &file : QDir(m_failed).entryInfoList(QDir::Files)) {
            QFile in(file.filePath());
            if (in.open(QIODevice::ReadOnly))
                words.insert(file.fileName(), QString::fromUtf8(in.readAll()).trimmed());
        }
        return words;
    }

private:
    QString m_bin, m_failed;
    QByteArray m_path;
};

// Returns an empty object when the file cannot be opened, so lookups give empty strings.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

class DatasetSynthesisTest : public DatasetTabHarness
{
    Q_OBJECT

private slots:
    void init() { setUpDataset(); }
    void cleanup() { tearDownTab(); }

    void synthesizedSamplesJoinTheTableAndTheSourceFilterSeparatesThem_data()
    {
        QTest::addColumn<int>("takes");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("result");
        // The expected sample count equals 3 × takes × profiles in both rows: 3 × 2 × 2 = 12 and 3
        // × 1 × 1 = 3.
        QTest::newRow("two speakers") << 2 << 2 << 12 << "12 samples from 2 speakers, about "
                                      << "Wrote 12 of 12 synthesized samples from 2 speakers.";
        QTest::newRow("one speaker") << 1 << 1 << 3 << "3 samples from 1 speaker, about "
                                     << "Wrote 3 of 3 synthesized samples from 1 speaker.";
    }

    void synthesizedSamplesJoinTheTableAndTheSourceFilterSeparatesThem()
    {
        QFETCH(int, takes);
        QFETCH(int, profiles);
        QFETCH(int, samples);
        QFETCH(QString, count);
        QFETCH(QString, result);
        QString countText;
        // The dialog callback returns true to accept and false to cancel. A voice that cannot be
        // checked cancels, which makes the comparisons below fail.
        prompter.dialogs.enqueue([&countText, takes, profiles](QDialog &dialog) {
            auto &synthesis = static_cast<SynthesisDialog &>(dialog);
            synthesis.findChild<QSpinBox *>("synthTakes")->setValue(takes);
            synthesis.findChild<QSpinBox *>("synthProfiles")->setValue(profiles);
            if (!synthesis.setVoiceChecked("espeak-ng", "m3", true))
                return false;
            countText = synthesis.findChild<QLabel *>("synthCount")->text();
            return true;
        });
        button("dsSynthesize")->click();
        QCOMPARE(prompter.dialogTitles, QStringList{"Synthesize samples"});
        QVERIFY2(countText.startsWith(count), qPrintable(countText));
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(prompts.detailsShown.size(), 1);
        QCOMPARE(prompts.detailsShown[0].title, QString("Synthesize samples"));
        QCOMPARE(prompts.detailsShown[0].text, result);
        // The details list one line per written sample.
        QCOMPARE(prompts.detailsShown[0].details.split('\n').size(), samples);
        // These stems are the recorded samples the shared dataset setup provides.
        const QStringList recorded{"a1", "a2", "b1", "c1", "d1", "e1", "z9"};
        QCOMPARE(listedStems().size(), recorded.size() + samples);
        setFilter("dsSourceFilter", "Synthesized");
        QCOMPARE(listedStems().size(), samples);
        setFilter("dsSourceFilter", "Recorded");
        QCOMPARE(listedStems(), recorded);
        // The busy flag must be cleared once synthesis finishes.
        QVERIFY(!workbench->busy().datasetOperation);
    }

    void withoutAnUnknownClassOtherSpeechNearMissWordsBabbleAndHumanSpeechAreOff()
    {
        QList<bool> seen;
        prompter.dialogs.enqueue([&seen](QDialog &dialog) {
            auto &synthesis = static_cast<SynthesisDialog &>(dialog);
            auto *babble = synthesis.findChild<QCheckBox *>("synthKind_babble");
            auto *human = synthesis.findChild<QCheckBox *>("synthHumanSpeech");
            // Nine readings taken before any change: the four request fields, the four boxes'
            // enabled state and whether pink noise is checked.
            seen << synthesis.request().otherSpeech << synthesis.request().nearMiss
                 << synthesis.request().backgroundKinds.contains("babble") << synthesis.request().humanSpeech
                 << synthesis.findChild<QCheckBox *>("synthOtherSpeech")->isEnabled()
                 << synthesis.findChild<QCheckBox *>("synthNearMiss")->isEnabled() << babble->isEnabled()
                 << human->isEnabled() << synthesis.findChild<QCheckBox *>("synthKind_pink")->isChecked();
            synthesis.findChild<QCheckBox *>("synthOtherSpeech")->setChecked(true);
            synthesis.findChild<QCheckBox *>("synthNearMiss")->setChecked(true);
            babble->setChecked(true);
            human->setChecked(true);
            // After the disabled boxes are checked programmatically, all four request fields read
            // true, as the last four expected values show.
            seen << synthesis.request().otherSpeech << synthesis.request().nearMiss
                 << synthesis.request().backgroundKinds.contains("babble") << synthesis.request().humanSpeech;
            return false;
        });
        button("dsSynthesize")->click();
        QCOMPARE(seen, (QList<bool>{false, false, false, false, false, false, false, false, true, true, true, true, true}));
    }

    // Each voice fails on exactly one word, so the count is the number of voices.
    void theResultSaysHowManyUnknownWordsTheVoicesCouldNotSay_data()
    {
        QTest::addColumn<QStringList>("voices");
        QTest::addColumn<QString>("text");
        QTest::newRow("one voice") << QStringList{"kal"}
                                   << "Wrote 8 of 8 synthesized samples from 1 speaker.\n"
                                      "1 unknown word a voice could not say was replaced by another word.";
        QTest::newRow("two voices") << QStringList{"kal", "slt"}
                                    << "Wrote 16 of 16 synthesized samples from 2 speakers.\n"
                                       "2 unknown words the voices could not say were replaced by other words.";
    }

    void theResultSaysHowManyUnknownWordsTheVoicesCouldNotSay()
    {
        QFETCH(QStringList, voices);
        QFETCH(QString, text);
        // Adds an Unknown class OTHER and reopens the project so synthesis produces OTHER takes.
        project.classes.append({"c-other", "OTHER", snx::ClassType::Unknown});
        workbench->project().opened(dir.path() + "/demo.snx.json", project);
        // Installed after the project reopens. The restricted PATH lasts until the end of this
        // test.
        const FailingFlite flite(dir.path() + "/engine");
        prompter.dialogs.enqueue([&voices](QDialog &dialog) {
            auto &synthesis = static_cast<SynthesisDialog &>(dialog);
            synthesis.findChild<QSpinBox *>("synthTakes")->setValue(2);
            synthesis.findChild<QCheckBox *>("synthVariation")->setChecked(false);
            for (const QString &voice : voices)
                if (!synthesis.setVoiceChecked("flite", voice, true))
                    return false;
            return true;
        });
        button("dsSynthesize")->click();
        QCOMPARE(prompts.detailsShown.size(), 1);
        const QMap<QString, QString> failed = flite.failed();
        // Each chosen voice, and no other, failed on exactly one word.
        QCOMPARE(failed.keys(), voices);
        QCOMPARE(prompts.detailsShown[0].text, text);
        // Every OTHER take of each voice says a word, and none says the word that voice could not say.
        QMap<QString, int> otherTakes;
        for (const QString &path : filesBelow(guidedDir)) {
            const QJsonObject sidecar = path.endsWith(".json") ? readJson(path) : QJsonObject();
            if (sidecar["class_name"].toString() != "OTHER")
                continue;
            // The voice is the second space-separated word of the speaker, and the spoken word is
            // the first comma-separated part of the conditions.
            const QString voice = sidecar["speaker"].toString().section(' ', 1, 1);
            const QString word = sidecar["conditions"].toString().section(", ", 0, 0);
            QVERIFY2(!word.isEmpty() && word != failed.value(voice), qPrintable(voice + ": " + word));
            ++otherTakes[voice];
        }
        QCOMPARE(otherTakes.keys(), voices);
        // Each voice wrote two OTHER takes, matching the two takes set in the dialog.
        QCOMPARE(otherTakes.values().toVector(), QVector<int>(voices.size(), 2));
    }

    void aRefusedRequestWritesNothing()
    {
        const QStringList before = filesBelow(datasetDir);
        // Accepting with no voice selected is refused before anything is written.
        prompter.dialogs.enqueue([](QDialog &) { return true; });
        button("dsSynthesize")->click();
        QCOMPARE(prompter.titles(), QStringList{"Synthesize samples"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Select at least one voice."});
        QCOMPARE(filesBelow(datasetDir), before);
    }

    void previewPlaysOneTakeAndCancelWritesNothing()
    {
        const QStringList before = filesBelow(datasetDir);
        prompter.dialogs.enqueue([](QDialog &dialog) {
            auto *voice = dialog.findChild<QComboBox *>("synthPreviewVoice");
            // Picks flite:slt and class index 1, plays a preview, then cancels the dialog.
            voice->setCurrentIndex(voice->findText("flite:slt"));
            dialog.findChild<QComboBox *>("synthPreviewClass")->setCurrentIndex(1);
            dialog.findChild<QPushButton *>("synthPreview")->click();
            return false;
        });
        button("dsSynthesize")->click();
        QCOMPARE(audio->starts, 1);
        QCOMPARE(audio->played.sampleRate, 16000u);
        // 32000 frames at 16000 Hz is two seconds, the length of one take.
        QCOMPARE(audio->played.frameCount(), qint64(32000));
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(prompts.detailsShown.isEmpty());
        QCOMPARE(filesBelow(datasetDir), before);
    }
};

QTEST_MAIN(DatasetSynthesisTest)
#include "tst_datasetsynthesis.moc"
