// The Voice Analysis tab inside the main window (virtual microphone): other tabs are locked while a
// capture runs, the close guard and the Recording monitor wait for it, and a tab change cancels it.

#include "VirtualMic.h"
#include "ScriptedPrompter.h"

#include "app/MainWindow.h"
#include "voice/ui/VoiceAnalysisTab.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

class VoiceWindowE2eTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
        QVERIFY(m_work.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_work.path());
    }

    void cleanupTestCase() { QDir::setCurrent(m_previousDir); }

    void init() { m_mic.reset(); }

    void cleanup() { m_mic.drain(); }

    void captureLocksTheWindowUntilATabChangeCancelsIt()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        auto *tabs = w.findChild<QTabWidget *>();
        QWidget *voicePage = w.findChild<QWidget *>("tabVoice");
        tabs->setCurrentWidget(voicePage);
        auto *status = w.findChild<QLabel *>("vaStatus");
        w.findChild<QPushButton *>("vaRecord")->click();
        QVERIFY2(w.voiceAnalysis().isCapturing(), qPrintable(status->text()));
        QVERIFY(w.workbench().busy().voiceCapture);
        for (int i = 0; i < tabs->count(); ++i)
            QCOMPARE(tabs->isTabEnabled(i), tabs->widget(i) == voicePage);

        // The Recording monitor and closing the window wait for the capture.
        QVERIFY(!w.workbench().audio().startMonitor());
        QVERIFY(!w.workbench().audio().isMonitorRunning());
        QVERIFY(!w.close());
        QCOMPARE(prompter.titles(), QStringList{"Voice Analysis"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Finish or cancel the voice recording before closing."});

        tabs->setCurrentIndex(0);
        QVERIFY(!w.voiceAnalysis().isCapturing());
        QCOMPARE(status->text(), QString("Tab changed: capture cancelled"));
        QVERIFY(!w.workbench().busy().voiceCapture);
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY(tabs->isTabEnabled(i));
        QVERIFY(QDir("grab").entryList(QDir::Files).isEmpty());
        QVERIFY(w.close());
    }

private:
    VirtualMic m_mic;
    QTemporaryDir m_work;
    QString m_previousDir;
};

QTEST_MAIN(VoiceWindowE2eTest)
#include "tst_voice_window_e2e.moc"
