// Synthesize samples... in the Dataset tab: the dialog's count and preview, the written samples in the
// table with the source filter, a refused request that writes nothing, and a cancelled dialog.
#include "DatasetTabHarness.h"
#include "dataset/ui/SynthesisDialog.h"

#include <QCheckBox>
#include <QSpinBox>

namespace {

QStringList filesBelow(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

class DatasetSynthesisTest : public DatasetTabHarness
{
    Q_OBJECT

private slots:
    void init() { setUpDataset(); }
    void cleanup() { tearDownTab(); }

    void synthesizedSamplesJoinTheTableAndTheSourceFilterSeparatesThem()
    {
        QString countText;
        prompter.dialogs.enqueue([&countText](QDialog &dialog) {
            auto &synthesis = static_cast<SynthesisDialog &>(dialog);
            synthesis.findChild<QSpinBox *>("synthTakes")->setValue(2);
            synthesis.findChild<QSpinBox *>("synthProfiles")->setValue(2);
            if (!synthesis.setVoiceChecked("espeak-ng", "m3", true))
                return false;
            countText = synthesis.findChild<QLabel *>("synthCount")->text();
            return true;
        });
        button("dsSynthesize")->click();
        QCOMPARE(prompter.dialogTitles, QStringList{"Synthesize samples"});
        QVERIFY2(countText.startsWith("12 samples from 2 speakers, about "), qPrintable(countText));
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(prompts.detailsShown.size(), 1);
        QCOMPARE(prompts.detailsShown[0].title, QString("Synthesize samples"));
        QCOMPARE(prompts.detailsShown[0].text, QString("Wrote 12 of 12 synthesized samples from 2 speakers."));
        QCOMPARE(prompts.detailsShown[0].details.split('\n').size(), 12);
        QCOMPARE(listedStems().size(), 19);
        setFilter("dsSourceFilter", "Synthesized");
        QCOMPARE(listedStems().size(), 12);
        setFilter("dsSourceFilter", "Recorded");
        QCOMPARE(listedStems(), (QStringList{"a1", "a2", "b1", "c1", "d1", "e1", "z9"}));
        QVERIFY(!workbench->busy().datasetOperation);
    }

    void withoutAnUnknownClassOtherSpeechNearMissWordsBabbleAndHumanSpeechAreOff()
    {
        QList<bool> seen;
        prompter.dialogs.enqueue([&seen](QDialog &dialog) {
            auto &synthesis = static_cast<SynthesisDialog &>(dialog);
            auto *babble = synthesis.findChild<QCheckBox *>("synthKind_babble");
            auto *human = synthesis.findChild<QCheckBox *>("synthHumanSpeech");
            seen << synthesis.request().otherSpeech << synthesis.request().nearMiss
                 << synthesis.request().backgroundKinds.contains("babble") << synthesis.request().humanSpeech
                 << synthesis.findChild<QCheckBox *>("synthOtherSpeech")->isEnabled()
                 << synthesis.findChild<QCheckBox *>("synthNearMiss")->isEnabled() << babble->isEnabled()
                 << human->isEnabled() << synthesis.findChild<QCheckBox *>("synthKind_pink")->isChecked();
            synthesis.findChild<QCheckBox *>("synthOtherSpeech")->setChecked(true);
            synthesis.findChild<QCheckBox *>("synthNearMiss")->setChecked(true);
            babble->setChecked(true);
            human->setChecked(true);
            seen << synthesis.request().otherSpeech << synthesis.request().nearMiss
                 << synthesis.request().backgroundKinds.contains("babble") << synthesis.request().humanSpeech;
            return false;
        });
        button("dsSynthesize")->click();
        QCOMPARE(seen, (QList<bool>{false, false, false, false, false, false, false, false, true, true, true, true, true}));
    }

    void aRefusedRequestWritesNothing()
    {
        const QStringList before = filesBelow(datasetDir);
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
            voice->setCurrentIndex(voice->findText("flite:slt"));
            dialog.findChild<QComboBox *>("synthPreviewClass")->setCurrentIndex(1);
            dialog.findChild<QPushButton *>("synthPreview")->click();
            return false;
        });
        button("dsSynthesize")->click();
        QCOMPARE(audio->starts, 1);
        QCOMPARE(audio->played.sampleRate, 16000u);
        QCOMPARE(audio->played.frameCount(), qint64(32000));
        QVERIFY(prompter.shown().isEmpty());
        QVERIFY(prompts.detailsShown.isEmpty());
        QCOMPARE(filesBelow(datasetDir), before);
    }
};

QTEST_MAIN(DatasetSynthesisTest)
#include "tst_datasetsynthesis.moc"
