// Every page at the size a 1280 x 800 screen gives the window (1200 x 736), in the simple workflow and with
// the advanced tools: the controls of the page's steps are in view without scrolling the page.

#include "app/MainWindow.h"
#include "DesktopLook.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest>

// Each data row opens a fresh main window at 1200 x 736 and checks that every listed control of
// one page lies wholly inside that page's scroll viewport.
class PageLayoutTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // If the temporary directory could not be created, the whole test case stops before any
        // window is built.
        QVERIFY(m_settings.isValid());
        applyDesktopLook();
        // The temporary directory goes to isolateSettings once, before any MainWindow is
        // constructed.
        isolateSettings(m_settings);
    }

    // Runs before every data row, so each window starts from empty settings rather than from what
    // an earlier row stored.
    void init() { QSettings().clear(); }

    // Builds 18 rows: the 7 pages once without and once with the advanced tools, then the 4
    // advanced-only pages with them alone. For example, "tab9" and "tab9, advanced tools" are both
    // rows, but "tab1" has only "tab1, advanced tools".
    void controlsAreInView_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<bool>("advanced");
        // The first element is the page's object name, except "tab6 events", which
        // controlsAreInView turns back into "tab6".
        const QList<QPair<const char *, QStringList>> pages{
            {"projectTab",
             {"newProject", "openProject", "saveProject", "projectName", "datasetPath", "reportsPath", "addClass",
              "removeClass", "vocabulary"}},
            {"tab5",
             {"autoPython", "autoDevice", "autoBandEnabled", "autoRuns", "autoRunLoad", "autoEvaluateTest",
              "autoStart", "autoStop", "autoSummary", "autoProgress", "autoLog"}},
            {"tab6",
             {"liveModel", "liveLoad", "liveStart", "liveContinuous", "liveStop", "liveWav", "liveThreshold",
              "liveResult", "liveScores", "guidedTestNext", "guidedTestStop", "liveReviewPlay", "liveReviewClass",
              "liveReviewSave"}},
            // As after a continuous run: its events where the review was.
            {"tab6 events", {"liveStart", "liveStop", "liveScores", "guidedTestNext", "liveEvents"}},
            {"tab9", {"exportInfo", "exportModel"}},
            {"tabModelReport", {"modelReportRefresh", "modelReportExport", "modelReportBrowser"}},
            {"tabVoice", {"vaSubject", "vaRecord", "vaCancel", "vaRefresh", "vaArchive", "vaAnalyze"}},
        };
        // These pages get rows only with advanced set to true, in the loop at the end of this
        // function.
        const QList<QPair<const char *, QStringList>> advancedPages{
            {"tab1", {"dsRefresh", "dsVerify", "dsQuality", "dsBuildSplit", "dsTable"}},
            {"tab2", {"saOpen", "saAnalyze", "saWave", "saSpectrum", "saFeatureTabs"}},
            {"tab3", {"augCopies", "augSnr", "augNoise", "augPreview", "augOrigPlot", "augVariantPlot", "augGenerate"}},
            {"tab4", {"cnnRefresh", "cnnEpochs", "cnnStart", "trainLog"}},
        };
        for (bool advanced : {false, true}) {
            for (const auto &page : pages)
                QTest::addRow("%s%s", page.first, advanced ? ", advanced tools" : "")
                    << QString(page.first) << page.second << advanced;
        }
        for (const auto &page : advancedPages)
            QTest::addRow("%s, advanced tools", page.first) << QString(page.first) << page.second << true;
    }

    void controlsAreInView()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, controls);
        QFETCH(bool, advanced);
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.resize(1200, 736);
        // The advanced tools are switched before the page is chosen and the window shown, so the
        // layout measured is the one for this mode.
        w.findChild<QAction *>("actionAdvanced")->setChecked(advanced);
        // " events" is 7 characters, so chopping it leaves "tab6", now with the events box shown
        // where the review box was.
        if (page.endsWith(" events")) {
            page.chop(7);
            w.findChild<QWidget *>("liveEventsBox")->show();
            w.findChild<QWidget *>("liveReviewBox")->hide();
        }
        // The page is made current before the window is shown and exposed, so the geometry read
        // below is the settled layout of this page.
        w.findChild<QTabWidget *>("tabs")->setCurrentWidget(w.findChild<QWidget *>(page));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Each page's scroll area is looked up by the page name plus "Scroll", for example
        // "tab6Scroll".
        auto *scroll = w.findChild<QScrollArea *>(page + "Scroll");
        for (const QString &name : controls) {
            auto *control = w.findChild<QWidget *>(name);
            QVERIFY2(control, qPrintable(name));
            // The control's rectangle in viewport coordinates; contains() fails if any part of it
            // lies outside the visible viewport, which is the part seen without scrolling.
            const QRect area(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
            const QString where = QStringLiteral("%1: bottom %2 in a view %3 high")
                                      .arg(name)
                                      .arg(area.bottom())
                                      .arg(scroll->viewport()->height());
            // isVisible() also fails for a control hidden in this mode. The message names the
            // control and gives its bottom edge against the viewport height.
            QVERIFY2(control->isVisible() && scroll->viewport()->rect().contains(area), qPrintable(where));
        }
    }
};

// QTEST_MAIN supplies main() with the QApplication the windows need; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(PageLayoutTest)
#include "tst_page_layout.moc"
