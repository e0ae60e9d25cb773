// The Recording tab's panes in the main window: at the default window size and at a 1280 x 800 screen
// every pane keeps the height its content needs, and the controls of a guided recording (microphone,
// monitor, the whole guided recorder) are in view without scrolling the page, in the simple workflow and
// with the advanced tools (then the manual recorder is a tab beside the guided one); and the rule behind
// it on a splitter of its own.

#include "app/MainWindow.h"
#include "common/ui/SplitterFit.h"
#include "DesktopLook.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The widget lies wholly inside the page's visible area.
bool inView(QScrollArea *page, QWidget *widget)
{
    const QRect area(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
    return widget->isVisible() && page->viewport()->rect().contains(area);
}

// A scroll pane shows all of its content: no scrolling inside it either way.
void checkShowsAll(QScrollArea *pane)
{
    QVERIFY2(pane->height() >= pane->widget()->minimumSizeHint().height(), qPrintable(pane->objectName()));
    QCOMPARE(pane->verticalScrollBar()->maximum(), 0);
    QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
}

} // namespace

class RecordingLayoutTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        applyDesktopLook();
        isolateSettings(m_settings);
    }

    void init() { QSettings().clear(); }

    void aGuidedRecordingIsInViewWithoutScrolling_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("advanced");
        // The window's own size, and what a 1280 x 800 screen leaves of it (32 x 64 pixels less).
        QTest::newRow("default size") << QSize(1200, 1172) << false;
        QTest::newRow("default size, advanced tools") << QSize(1200, 1172) << true;
        QTest::newRow("1280x800 screen") << QSize(1200, 736) << false;
        QTest::newRow("1280x800 screen, advanced tools") << QSize(1200, 736) << true;
    }

    void aGuidedRecordingIsInViewWithoutScrolling()
    {
        QFETCH(QSize, size);
        QFETCH(bool, advanced);
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.resize(size);
        w.findChild<QAction *>("actionAdvanced")->setChecked(advanced);
        auto *tabs = w.findChild<QTabWidget *>("tabs");
        tabs->setCurrentWidget(w.findChild<QWidget *>("tab0"));
        // The texts of an open project with a sample under review: four stage lines, a long status.
        w.findChild<QLabel *>("guidedRoleProgress")
            ->setText("TRAIN: 0/5 classes (75 samples, target 20/class)\nVALIDATION: 5/5 classes (30 samples, "
                      "target 5/class)\nTEST: 0/5 classes (15 samples, target 5/class)\nUnassigned samples: 0");
        w.findChild<QLabel *>("guidedStatus")
            ->setText("Listen, then Accept or Reject. | RMS -21.4 dBFS | Peak -3.2 dBFS | Clipped 0 | Speech at clip "
                      "start (word may be cut off): reject and retry");
        w.findChild<QLabel *>("guidedPrompt")->setText("Review: AVANTI");
        // And the monitor's lines while it runs.
        w.findChild<QLabel *>("signalDetail")->setText("200 ms | RMS 0.00054 FS | DC -0.00001 FS | Max peak -3.9 dBFS");
        w.findChild<QLabel *>("clipStatus")->setText("CLIP: 0 / 0 session");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        auto *columns = w.findChild<QSplitter *>("recordingSplitter");
        QCOMPARE(columns->orientation(), Qt::Horizontal);
        auto *input = w.findChild<QSplitter *>("recordingInputSplitter");
        auto *modes = w.findChild<QTabWidget *>("recordingModes");
        QCOMPARE(columns->widget(0), input);
        QCOMPARE(columns->widget(1), modes);
        QCOMPARE(input->widget(0)->objectName(), QString("recordingScroll"));
        QCOMPARE(input->widget(1)->objectName(), QString("signalGroup"));
        const QList<int> sizes = input->sizes();
        for (int i = 0; i < input->count(); ++i)
            QVERIFY2(sizes[i] >= input->widget(i)->minimumSizeHint().height(), qPrintable(input->widget(i)->objectName()));
        checkShowsAll(w.findChild<QScrollArea *>("recordingScroll"));
        auto *guided = w.findChild<QScrollArea *>("guidedScroll");
        auto *wav = w.findChild<QScrollArea *>("wavScroll");
        QCOMPARE(modes->currentWidget(), guided);
        QCOMPARE(modes->indexOf(wav) >= 0, advanced);
        QCOMPARE(modes->tabBar()->isVisible(), advanced);
        checkShowsAll(guided);

        auto *page = w.findChild<QScrollArea *>("tab0Scroll");
        QCOMPARE(page->verticalScrollBar()->maximum(), 0);
        QCOMPARE(page->horizontalScrollBar()->maximum(), 0);
        for (const char *name : {"audioDevice", "audioStart", "audioFormatGroup", "waveform", "rmsMeter", "peakValue", "clipStatus",
                                 "guidedRole", "guidedClass", "guidedSpeaker", "guidedRecord", "guidedAccept",
                                 "guidedReject", "guidedStatus", "guidedProgress"})
            QVERIFY2(inView(page, w.findChild<QWidget *>(name)), name);

        if (!advanced)
            return;
        modes->setCurrentWidget(wav);
        QTRY_VERIFY(wav->isVisible());
        checkShowsAll(wav);
        QCOMPARE(page->verticalScrollBar()->maximum(), 0);
        for (const char *name : {"wavRecord", "wavSave", "wavOutput", "wavProgress", "wavNote"})
            QVERIFY2(inView(page, w.findChild<QWidget *>(name)), name);
        // Switching the tools off brings the guided recorder back to the front.
        w.findChild<QAction *>("actionAdvanced")->setChecked(false);
        QCOMPARE(modes->currentWidget(), guided);
        QCOMPARE(modes->indexOf(wav), -1);
    }

    void savedSizesAreKeptOnlyWhenEveryPaneGetsItsMinimum()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QSplitter splitter(Qt::Vertical);
        layout->addWidget(&splitter);
        auto *scroll = new QScrollArea;
        auto *content = new QWidget;
        auto *text = new QLabel("one\ntwo\nthree\nfour\nfive\nsix", content);
        (new QVBoxLayout(content))->addWidget(text);
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        splitter.addWidget(scroll);
        auto *plain = new QLabel("plain");
        splitter.addWidget(plain);
        auto *hidden = new QLabel("hidden");
        splitter.addWidget(hidden);
        hidden->hide();

        fitPanesToContent(&splitter);
        QVERIFY(!splitter.childrenCollapsible());
        QCOMPARE(scroll->minimumHeight(), content->sizeHint().height() + 2 * scroll->frameWidth());
        QCOMPARE(plain->minimumHeight(), plain->minimumSizeHint().height());
        const int first = scroll->minimumHeight();
        const int second = plain->minimumHeight();
        QVERIFY(leavesPaneMinimums(&splitter, {first, second, 0}));
        QVERIFY(!leavesPaneMinimums(&splitter, {first - 1, second + 50, 0}));
        QVERIFY(!leavesPaneMinimums(&splitter, {first, second - 1, 0}));
        QVERIFY(!leavesPaneMinimums(&splitter, {first}));

        // Content that gains lines makes its pane higher.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        text->setText(text->text() + "\nseven\neight\nnine");
        QTRY_COMPARE(scroll->minimumHeight(), content->sizeHint().height() + 2 * scroll->frameWidth());
        QVERIFY(scroll->minimumHeight() > first);

        // Side by side, the widths count.
        QSplitter columns(Qt::Horizontal);
        auto *left = new QLabel("a rather long text for a column");
        auto *right = new QLabel("short");
        columns.addWidget(left);
        columns.addWidget(right);
        const int leftMinimum = left->minimumSizeHint().width();
        QVERIFY(leavesPaneMinimums(&columns, {leftMinimum, right->minimumSizeHint().width()}));
        QVERIFY(!leavesPaneMinimums(&columns, {leftMinimum - 1, 500}));
    }
};

QTEST_MAIN(RecordingLayoutTest)
#include "tst_recording_layout.moc"
