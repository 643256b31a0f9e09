// One redraw of the monitor with 16 boards of 64 channels, 1024 samples each: the curves made
// from the combined event, handed to the plot and painted on its canvas (offscreen). The goal is
// the display's own drawing interval of 20 ms. The window is measured at its form's size and as a
// full-HD window.

#include "BenchFigures.h"
#include "KivraMainWindow.h"

#include <qem-daq/gui/plots/WaveformPlot.h>

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int boards = 16;
constexpr int channels = 64;
constexpr int samples = 1024;
constexpr double goalMs = KivraMainWindow::drawIntervalMs;

// Baselines with noise, a pulse on some channels: what a monitor event looks like.
CompleteEvent makeEvent(BaseDeviceAppConfig &config)
{
    QRandomGenerator random(7);
    CompleteEvent event;
    for (int k = 0; k < boards; ++k) {
        const DeviceIndex board(0xBA, quint64(0x5100 + k));
        config.findDevice(board).enabled = true;
        OvikEvent block;
        block.deviceId = board.deviceId;
        block.serial = board.serial;
        block.evNum = 1000 + quint32(k);
        for (int ch = 0; ch < channels; ++ch) {
            AdcChHit hit;
            hit.ch = quint8(ch);
            const double baseline = 2000.0 + 40.0 * ((ch * 7 + k) % 11);
            const double amplitude = (ch + k) % 5 == 0 ? 1500.0 * (1 + (ch % 3)) : 0.0;
            hit.samples.reserve(samples);
            for (int i = 0; i < samples; ++i) {
                const double t = i - 300.0;
                const double pulse = t > 0 ? amplitude * std::exp(-t / 60.0) * (1 - std::exp(-t / 6.0)) : 0.0;
                hit.samples.append(baseline + pulse + random.bounded(9) - 4);
            }
            block.chHits[ch].adcHits.append(hit);
        }
        event.events.insert(board, block);
    }
    return event;
}

} // namespace

class BenchKivraWaveformRedraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false")); }

    void redraw_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("form size") << QSize(1001, 580);
        QTest::newRow("full HD") << QSize(1920, 1080);
    }

    void redraw()
    {
        QFETCH(QSize, windowSize);
        KivraMainWindow window;
        window.setupForm();
        window.finishWindow();
        BaseDeviceAppConfig config;
        const CompleteEvent event = makeEvent(config);
        window.setConfig(1, config);
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sized again once shown: at its show the window is brought inside the (small) test screen.
        window.resize(windowSize);
        QTest::qWait(50);
        WaveformPlot *plot = window.xPlot();

        const auto redrawOnce = [&] {
            window.DrawScope(event, true);
            plot->canvas()->repaint();
        };
        redrawOnce(); // warm: caches, thread pool
        QCOMPARE(plot->curveCount(), boards * channels);

        QVector<double> times;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer timer;
            timer.start();
            redrawOnce();
            times.append(timer.nsecsElapsed() / 1e6);
        }
        std::sort(times.begin(), times.end());
        const double median = times.at(times.size() / 2);
        // Judged on the median, what the display's pace rests on; the worst, which a busy machine stretches, is
        // printed beside it.
        std::printf("%dx%d canvas %dx%d: redraw of %d curves x %d samples: median %.1f ms, best %.1f ms, worst %.1f ms "
                    "of %d; %s\n",
                    windowSize.width(), windowSize.height(), plot->canvas()->width(), plot->canvas()->height(),
                    boards * channels, samples, median, times.first(), times.last(), int(times.size()),
                    bench::goal("median", median, bench::Bound::AtMost, goalMs, " ms").constData());
    }
};

QEM_BENCH_MAIN(BenchKivraWaveformRedraw)
#include "bench_kivra_waveform_redraw.moc"
