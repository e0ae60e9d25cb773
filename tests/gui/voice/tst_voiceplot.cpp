// The waveform selection of VoicePlot: what a drag reports, and what it ignores.

#include "voice/ui/VoicePlot.h"

#include <QSignalSpy>
#include <QtTest>

#include <vector>

namespace {

constexpr int kRate = 8000;
// At 8000 Hz, 16000 frames make 2 s.
constexpr qint64 kFrames = 16000; // 2 s

} // namespace

class VoicePlotTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected frames are fraction × 16000: 0.25 gives 4000 and 0.75 gives 12000; 1.2 clamps
    // to 16000 and -0.3 clamps to 0.
    void dragReportsOrderedClampedFrames_data()
    {
        // Positions are fractions of the plot width; values outside 0..1 lie beyond the plot's edges.
        QTest::addColumn<double>("press");
        QTest::addColumn<double>("release");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("left to right") << 0.25 << 0.75 << qint64(4000) << qint64(12000);
        QTest::newRow("right to left") << 0.75 << 0.25 << qint64(4000) << qint64(12000);
        QTest::newRow("beyond the right edge") << 0.5 << 1.2 << qint64(8000) << kFrames;
        QTest::newRow("beyond the left edge") << 0.5 << -0.3 << qint64(0) << qint64(8000);
    }

    void dragReportsOrderedClampedFrames()
    {
        QFETCH(double, press);
        QFETCH(double, release);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        VoicePlot plot;
        // 16000 frames over 782 pixels is about 20.5 frames per pixel, so the 25-frame tolerance
        // below allows for rounding to a whole pixel.
        plot.resize(870, 200); // a plot area 782 pixels wide
        plot.setWaveform(std::vector<double>(kFrames, 0.1), kRate);
        QSignalSpy dragged(&plot, &VoicePlot::selectionDragged);
        const QRect area = plot.plotArea();
        const auto at = [&area](double fraction) {
            // A fraction is turned into a pixel x from the plot area's left edge, at the vertical
            // middle of the area.
            return QPoint(area.left() + int(std::lround(fraction * area.width())), area.center().y());
        };
        QTest::mousePress(&plot, Qt::LeftButton, {}, at(press));
        // The move between press and release makes this a drag.
        QTest::mouseMove(&plot, at((press + release) / 2));
        QTest::mouseRelease(&plot, Qt::LeftButton, {}, at(release));
        // One drag emits exactly one selection.
        QCOMPARE(dragged.count(), 1);
        // A pixel is about 20 frames wide.
        QVERIFY2(std::abs(dragged[0][0].toLongLong() - start) <= 25, qPrintable(dragged[0][0].toString()));
        QVERIFY2(std::abs(dragged[0][1].toLongLong() - end) <= 25, qPrintable(dragged[0][1].toString()));
    }

    // Rows: series data instead of a waveform, a press left of the plot area, and the right mouse
    // button; none of them may emit a selection.
    void pressesThatSelectNothing_data()
    {
        QTest::addColumn<bool>("withWaveform");
        QTest::addColumn<bool>("insidePlot");
        QTest::addColumn<int>("button");
        QTest::newRow("series plot") << false << true << int(Qt::LeftButton);
        QTest::newRow("press on the axis labels") << true << false << int(Qt::LeftButton);
        QTest::newRow("right button") << true << true << int(Qt::RightButton);
    }

    void pressesThatSelectNothing()
    {
        QFETCH(bool, withWaveform);
        QFETCH(bool, insidePlot);
        QFETCH(int, button);
        VoicePlot plot;
        plot.resize(870, 200);
        if (withWaveform)
            plot.setWaveform(std::vector<double>(kFrames, 0.1), kRate);
        else
            plot.setSeries({{0.0, 1.0, 2.0}, {100.0, 110.0, 105.0}});
        QSignalSpy dragged(&plot, &VoicePlot::selectionDragged);
        const QRect area = plot.plotArea();
        // Half of area.left() lies left of the plot area, among the axis labels.
        const QPoint from = insidePlot ? area.center() : QPoint(area.left() / 2, area.center().y());
        const QPoint to = QPoint(area.right() - 10, area.center().y());
        QTest::mousePress(&plot, Qt::MouseButton(button), {}, from);
        QTest::mouseMove(&plot, to);
        QTest::mouseRelease(&plot, Qt::MouseButton(button), {}, to);
        QCOMPARE(dragged.count(), 0);
    }

    // hasData is true after either setSeries or setWaveform, and clear empties both kinds of data.
    void dataComesAndGoes()
    {
        VoicePlot plot;
        plot.resize(400, 200);
        QVERIFY(!plot.hasData());
        plot.setSeries({{1.0}, {2.0}});
        QVERIFY(plot.hasData());
        plot.clear();
        QVERIFY(!plot.hasData());
        plot.setWaveform(std::vector<double>(100, 0.0), kRate);
        QVERIFY(plot.hasData());
        plot.clear();
        QVERIFY(!plot.hasData());
    }
};

QTEST_MAIN(VoicePlotTest)
#include "tst_voiceplot.moc"
