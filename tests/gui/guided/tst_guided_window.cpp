// Guided recording in the main window: closing with a pending sample asks first and rejects it on Yes.

#include "app/MainWindow.h"
#include "workbench/Workbench.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QtTest>

class GuidedWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        isolateSettings(m_settings);
    }

    void init() { QSettings().clear(); }

    void closingWithAPendingSampleRejectsItOnYes()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.workbench().setGuidedPhase(GuidedPhase::Review);
        prompter.answerButton(QMessageBox::No);
        QVERIFY(!w.close());
        QCOMPARE(w.workbench().busy().guidedPhase, GuidedPhase::Review);

        prompter.answerButton(QMessageBox::Yes);
        QVERIFY(w.close());
        QCOMPARE(prompter.titles(), QStringList({"Guided recording", "Guided recording"}));
        QCOMPARE(prompter.messageTexts().first(), QString("Discard the pending guided sample and close?"));
        QCOMPARE(w.workbench().busy().guidedPhase, GuidedPhase::Idle);
        QVERIFY(w.findChild<QPlainTextEdit *>("log")->toPlainText().contains(
            "Guided sample rejected/cancelled (no dataset write)"));
    }
};

QTEST_MAIN(GuidedWindowTest)
#include "tst_guided_window.moc"
