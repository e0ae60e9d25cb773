// The Recording tab's panes in the main window: at the default window size and at a 1280 x 800 screen
// every pane keeps the height its content needs (the page scrolls instead), in the simple workflow and
// with the advanced tools; and the rule behind it on a splitter of its own.

#include "app/MainWindow.h"
#include "common/ui/SplitterFit.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

class RecordingLayoutTest : public QObject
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

    void everyPaneShowsItsContent_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("advanced");
        // The window's own size, and what a 1280 x 800 screen leaves of it (32 x 64 pixels less).
        QTest::newRow("default size") << QSize(1200, 1172) << false;
        QTest::newRow("default size, advanced tools") << QSize(1200, 1172) << true;
        QTest::newRow("1280x800 screen") << QSize(1200, 736) << false;
        QTest::newRow("1280x800 screen, advanced tools") << QSize(1200, 736) << true;
    }

    void everyPaneShowsItsContent()
    {
        QFETCH(QSize, size);
        QFETCH(bool, advanced);
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.resize(size);
        w.findChild<QAction *>("actionAdvanced")->setChecked(advanced);
        auto *tabs = w.findChild<QTabWidget *>("tabs");
        tabs->setCurrentWidget(w.findChild<QWidget *>("tab0"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        auto *splitter = w.findChild<QSplitter *>("recordingSplitter");
        const QStringList panes{"recordingScroll", "signalGroup", "guidedScroll", "wavScroll"};
        QCOMPARE(splitter->count(), panes.size());
        const QList<int> sizes = splitter->sizes();
        for (int i = 0; i < panes.size(); ++i) {
            QWidget *pane = splitter->widget(i);
            QCOMPARE(pane->objectName(), panes[i]);
            if (panes[i] == "wavScroll" && !advanced) {
                QVERIFY(pane->isHidden());
                continue;
            }
            QVERIFY2(sizes[i] >= pane->minimumSizeHint().height(), qPrintable(panes[i]));
            if (auto *scroll = qobject_cast<QScrollArea *>(pane)) {
                // Nothing of the pane's content is hidden behind its own scroll bar.
                QVERIFY2(sizes[i] >= scroll->widget()->sizeHint().height(), qPrintable(panes[i]));
                QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
            }
        }
        QVERIFY(w.findChild<QWidget *>("audioFormatGroup")->isVisible());
        QVERIFY(w.findChild<QWidget *>("guidedRecord")->isVisible());
        // A window too small for all panes scrolls the page: the splitter is never squeezed below them.
        auto *page = w.findChild<QScrollArea *>("tab0Scroll");
        QVERIFY(splitter->height() >= splitter->minimumSizeHint().height());
        if (page->viewport()->height() < page->widget()->minimumSizeHint().height())
            QVERIFY(page->verticalScrollBar()->maximum() > 0);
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
    }
};

QTEST_MAIN(RecordingLayoutTest)
#include "tst_recording_layout.moc"
