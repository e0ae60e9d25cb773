// A first model without recording, in the main window on the virtual microphone (tools/virtual-audio.sh):
// Synthesize samples... in the Dataset tab writes TRAIN and VALIDATION speakers of a new vocabulary,
// TRAIN runs the real trainer, and the Live Test tab decides the command said by a voice synthesis did not use.

#include "VirtualMic.h"

#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "common/Json.h"
#include "dataset/ui/DatasetTab.h"
#include "dataset/ui/SynthesisDialog.h"
#include "live/ui/LiveTestTab.h"
#include "project/ui/ProjectTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

const ClassRecord kLamp{"c-lamp", "LAMPADA", snx::ClassType::Command};
const ClassRecord kWindow{"c-window", "FINESTRA", snx::ClassType::Command};
const ClassRecord kOther{"c-other", "UNKNOWN", snx::ClassType::Unknown};
const ClassRecord kQuiet{"c-quiet", "SILENCE", snx::ClassType::Background};

// Quiet room noise around -60 dBFS for `seconds`, with `word` laid over it from 0.6 s on.
QByteArray roomWith(const QByteArray &word, double seconds)
{
    // Fixed seed: every call yields the same noise.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 30.0);
    QByteArray pcm;
    // 0.6 s at 16 kHz is sample 9600.
    const int wordStart = int(0.6 * 16000);
    for (int i = 0; i < int(seconds * 16000); ++i) {
        long value = std::lround(noise(rng));
        const int w = i - wordStart;
        // Samples past the word's end, or any sample when the word is empty, get noise only.
        if (w >= 0 && w < word.size() / 2)
            value += qFromLittleEndian<qint16>(word.constData() + 2 * w);
        // Clamping keeps a word peak plus noise inside the 16-bit range.
        testpcm::appendSample(pcm, qint16(std::clamp(value, -32768L, 32767L)));
    }
    return pcm;
}

} // namespace

class SynthesizeTrainE2eTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    QTemporaryDir m_dir;
    VirtualMic m_mic;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    // Finds a child of the window by object name; the result is null if nothing matches.
    template <typename T> T *widget(const char *name) { return m_window->findChild<T *>(QString::fromLatin1(name)); }
    QString text(const char *label) { return widget<QLabel>(label)->text(); }
    void showTab(const char *page) { widget<QTabWidget>("tabs")->setCurrentWidget(widget<QWidget>(page)); }

    void openProject()
    {
        Project project;
        project.name = QStringLiteral("Synthesized");
        // Each working folder is created and stored in the project's paths under its key.
        for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"}) {
            QDir().mkpath(m_dir.filePath(key));
            project.paths.insert(key, m_dir.filePath(key));
        }
        project.classes = {kLamp, kWindow, kOther, kQuiet};
        const QString file = m_dir.filePath("Synthesized.snx.json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(indentedJson(project.toJson()));
        out.close();
        m_window->project().loadProjectIntoEditor(project.toJson());
        m_window->workbench().project().opened(file, m_window->workbench().project().edited());
        QVERIFY(m_window->workbench().project().isProjectSavedAndClean());
    }

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
        isolateSettings(m_settingsDir);
        m_window = std::make_unique<MainWindow>(&m_prompter);
        openProject();
    }

    void synthesizeTrainAndDecideAnUnheardVoice()
    {
        showTab("tab1");
        // Enqueued before the click, so the Synthesize dialog it opens gets this script; the
        // script returns false if any espeak-ng voice cannot be checked.
        m_prompter.dialogs.enqueue([](QDialog &dialog) {
            auto &synthesis = static_cast<SynthesisDialog &>(dialog);
            auto *classes = synthesis.findChild<QTableWidget *>("synthClasses");
            // Only editable cells of column 3 are set; other rows keep their value.
            for (int row = 0; row < classes->rowCount(); ++row)
                if (classes->item(row, 3)->flags() & Qt::ItemIsEditable)
                    classes->item(row, 3)->setText("it");
            synthesis.findChild<QSpinBox *>("synthTakes")->setValue(4);
            // With six speakers the counts asserted later are 4 × 4 × 4 = 64 for TRAIN and 2 × 4 ×
            // 4 = 32 for VALIDATION, with no TEST share.
            synthesis.findChild<QSpinBox *>("synthTrainPct")->setValue(67);
            synthesis.findChild<QSpinBox *>("synthValPct")->setValue(33);
            synthesis.findChild<QSpinBox *>("synthTestPct")->setValue(0);
            for (const char *voice : {"m1", "m2", "m3", "f1", "f2", "f3"})
                if (!synthesis.setVoiceChecked("espeak-ng", voice, true))
                    return false;
            return true;
        });
        widget<QPushButton>("dsSynthesize")->click();
        // The script must have run on exactly one dialog with this title, and no message may have
        // appeared.
        QCOMPARE(m_prompter.dialogTitles, QStringList{"Synthesize samples"});
        QVERIFY2(m_prompter.shown().isEmpty(), qPrintable(m_prompter.messageTexts().join('\n')));
        QCOMPARE(m_prompter.detailsShown.size(), 1);
        QCOMPARE(m_prompter.detailsShown[0].text, QString("Wrote 96 of 96 synthesized samples from 6 speakers."));

        showTab("tab5");
        widget<QLineEdit>("autoPython")->setText("/usr/bin/python3");
        widget<QComboBox>("autoDevice")->setCurrentText("CPU");
        widget<QPushButton>("autoStart")->click();
        QVERIFY(m_window->workbench().busy().automaticTraining);
        // Waits up to 400 s for the run over 96 samples.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->workbench().busy().automaticTraining, 400000);
        const QString log = widget<QPlainTextEdit>("autoLog")->toPlainText();
        QVERIFY2(text("autoSummary").startsWith("Training complete | validation "), qPrintable(log));
        QVERIFY2(log.contains("TRAIN: 64 | per class [16, 16, 16, 16]\n"), qPrintable(log));
        QVERIFY2(log.contains("VALIDATION: 32 | per class [8, 8, 8, 8]\n"), qPrintable(log));

        // espeak-ng's plain Italian voice: no synthesized speaker used it.
        showTab("tab6");
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        widget<QPushButton>("liveStart")->click();
        QVERIFY(m_window->liveTest().session().isRunning());
        // A 2.6 s feed with the word from 0.6 s on.
        feeder.start(roomWith(testpcm::spokenWord("finestra"), 2.6));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->liveTest().session().isRunning(), 8000);
        const QString result = text("liveResult");
        // Stricter than a format check: FINESTRA must be the top class.
        QVERIFY2(QRegularExpression("^(Accepted|Below confidence threshold) \\| top: FINESTRA \\(").match(result).hasMatch(),
                 qPrintable(result));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_mic.drain();
    }
};

QTEST_MAIN(SynthesizeTrainE2eTest)
#include "tst_synthesize_train_e2e.moc"
