// WaveformWidget: range selection by mouse and what it paints.

#include "audio/ui/WaveformWidget.h"

#include <QImage>
#include <QtTest>

#include <cmath>

namespace {

// Plot area: 53 px left, 12 px top, 16 px right and 29 px bottom inside the widget.
constexpr int kLeft = 53;
constexpr int kRightInset = 16;

struct Selection {
    int calls = 0;
    int start = -1;
    int end = -1;
};

std::vector<double> sine(int n, double amplitude)
{
    std::vector<double> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[size_t(i)] = amplitude * std::sin(i * 0.05);
    return samples;
}

} // namespace

class WaveformWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void dragReportsTheOrderedRange()
    {
        WaveformWidget w;
        w.resize(469, 200); // plot width 400
        w.setSamples(sine(1000, 0.5), 1000, 4000);
        Selection s;
        w.setSelectionHandler([&s](int start, int end) { ++s.calls, s.start = start, s.end = end; });
        w.setSelection(0, 4000, true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // From 3/4 of the plot back to 1/4: reported smaller first, in span units.
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 300, 100));
        QVERIFY(w.isDragging());
        QTest::mouseMove(&w, QPoint(kLeft + 200, 100));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(kLeft + 100, 100));
        QCOMPARE(s.calls, 1);
        QCOMPARE(s.start, 1000);
        QCOMPARE(s.end, 3000);

        // Beyond the plot the position is clamped to the ends.
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 10, 100));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(w.width() - 1, 100));
        QCOMPARE(s.calls, 2);
        QCOMPARE(s.start, 100);
        QCOMPARE(s.end, 4000);
    }

    void dragEndingWhereItStartedIsNotReported()
    {
        WaveformWidget w;
        w.resize(469, 200);
        w.setSamples(sine(100, 0.5), 1000, 1000);
        int calls = 0;
        w.setSelectionHandler([&calls](int, int) { ++calls; });
        w.setSelection(0, 0, true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 40, 100));
        QTest::mouseMove(&w, QPoint(kLeft + 200, 100));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(kLeft + 40, 100));
        QCOMPARE(calls, 0);
    }

    void pressOutsideThePlotOrWithoutSelectionStartsNothing()
    {
        WaveformWidget w;
        w.resize(469, 200);
        int calls = 0;
        w.setSelectionHandler([&calls](int, int) { ++calls; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 40, 100));
        QVERIFY(!w.isDragging()); // selection not enabled
        w.setSelection(0, 0, true);
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(10, 100));
        QVERIFY(!w.isDragging());
        QCOMPARE(calls, 0);
    }

    void hidingOrNewSamplesOrDisablingCancelADrag()
    {
        WaveformWidget w;
        w.resize(469, 200);
        int calls = 0;
        w.setSelectionHandler([&calls](int, int) { ++calls; });
        w.setSelection(0, 0, true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 40, 100));
        w.hide();
        QVERIFY(!w.isDragging());
        w.show();
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 40, 100));
        w.setSamples(sine(10, 0.1), 1000, 1000);
        QVERIFY(!w.isDragging());
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(kLeft + 40, 100));
        w.setSelection(0, 0, false);
        QVERIFY(!w.isDragging());
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(kLeft + 200, 100));
        QCOMPARE(calls, 0);
    }

    void paintsBackgroundTraceAndSelectionBand()
    {
        WaveformWidget w;
        w.resize(469, 229); // plot 400 x 188
        std::vector<double> flat(400, 0.5);
        w.setSamples(flat, 100, 4000);
        w.setSelection(1000, 2000, true);
        const QImage image = w.grab().toImage();
        QCOMPARE(image.pixelColor(2, 2), QColor(21, 27, 34));
        // The trace at +0.5 runs a quarter of the plot height above the centre: y = 12 + 188/4 = 59.
        QCOMPARE(image.pixelColor(kLeft + 350, 59), QColor(95, 222, 184));
        // Inside the band, away from grid lines and trace.
        QCOMPARE(image.pixelColor(kLeft + 150, 30), QColor(43, 83, 104));
        QCOMPARE(w.minimumHeight(), 155);
    }

    void emptyWidgetSaysSo()
    {
        WaveformWidget w;
        w.resize(469, 229);
        QVERIFY(w.points().isEmpty());
        const QImage image = w.grab().toImage();
        // Only background, grid and text: no trace colour anywhere.
        bool traceSeen = false;
        for (int y = 0; y < image.height() && !traceSeen; ++y)
            for (int x = 0; x < image.width() && !traceSeen; ++x)
                traceSeen = image.pixelColor(x, y) == QColor(95, 222, 184);
        QVERIFY(!traceSeen);
    }

    void timeLabelsStayClearOfTheAmplitudeLabels()
    {
        for (const bool seconds : {false, true}) {
            WaveformWidget w;
            w.resize(469, 229); // plot bottom at 199
            if (seconds)
                w.setSelectionHandler([](int, int) {});
            w.setSamples(sine(400, 0.5), 100, 4000);
            const QImage image = w.grab().toImage();
            // Left of the plot and below the "-1.0" label (centred on the bottom grid line) only the
            // background shows: the "-4000" or "0.00" label starts at the plot's left edge.
            for (int y = 199 + 10; y < image.height(); ++y)
                for (int x = 0; x < kLeft; ++x)
                    QVERIFY2(image.pixelColor(x, y) == QColor(21, 27, 34), qPrintable(QString("%1,%2").arg(x).arg(y)));
            // The label itself is still drawn just right of that edge.
            bool labelSeen = false;
            for (int y = 199 + 2; y < 199 + 21 && !labelSeen; ++y)
                for (int x = kLeft; x < kLeft + 40 && !labelSeen; ++x)
                    labelSeen = image.pixelColor(x, y) != QColor(21, 27, 34);
            QVERIFY(labelSeen);
        }
    }

    void spanIsAtLeastOne()
    {
        WaveformWidget w;
        w.setSamples({0.1}, 1000, 0);
        QCOMPARE(w.spanMs(), 1);
        QCOMPARE(w.points().size(), 1);
    }
};

QTEST_MAIN(WaveformWidgetTest)
#include "tst_waveform_widget.moc"
