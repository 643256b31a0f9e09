// The histogram plot widget: sums between the log-integral markers, the curve it is given, its
// axes and its title from the board configuration.

#include "HovGuiFixture.h"
#include "HovHistReadout.h"
#include "gui/HovHistWidget.h"

#include <qwt_scale_engine.h>

#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <QtTest>

using namespace hovgui;
using Sums = QVector<quint64>;
using Markers = QVector<qint32>;

// Checks the plot widget from its input to what it shows. Points built by points() go into
// updateHistogram(), and the tests read back the sums, the curve, the axis range and the ticks.
// The sum and tick arithmetic is also tested through the free functions hovLogIntegralSums,
// hovCountedXRange and hovLogTickStep, which need no widget. The second constructor argument
// selects logarithmic axes. Sums are made when a histogram arrives, so the log-integral
// configuration has to be set before it.
class tst_HovHistWidget : public QObject
{
    Q_OBJECT

private:
    // Points at x (us) with y counts.
    static HovHistData points(const QVector<QPair<double, double>> &xy)
    {
        // Order is kept as given, and nothing is filtered, so a test can pass counts below one on
        // purpose.
        HovHistData data;
        for (const auto &p : xy)
            data.append(HovHistPoint{p.first, p.second});
        return data;
    }

private slots:
    void sums_data()
    {
        QTest::addColumn<HovHistData>("hist");
        QTest::addColumn<Markers>("markers");
        QTest::addColumn<Sums>("sums");
        // Markers are a thousand times finer than x: marker 1000 is the bound at x = 1.0. Counts
        // are cut to whole numbers point by point, so the total is 3 + 4 + 0 + 7 + 2 = 16, where
        // adding first would give 17.
        const HovHistData hist = points({{0.5, 3}, {1.0, 4}, {2.0, 0.1}, {5.0, 7.9}, {100.0, 2}});
        QTest::newRow("no markers: one total") << hist << Markers{} << Sums{16};
        QTest::newRow("on a bound goes above") << hist << Markers{1000} << Sums{3, 13};
        // With bounds at 1 and 10 the point at 0.5 gives 3, those at 1, 2 and 5 give 4 + 0 + 7 =
        // 11, and the one at 100 gives 2.
        QTest::newRow("two markers") << hist << Markers{1000, 10000} << Sums{3, 11, 2};
        // Markers are searched in the order given. Everything below 10 stops at the first bound
        // and adds up to 14, so the second interval stays 0, and 100 passes both bounds into the
        // last one.
        QTest::newRow("descending: first greater bound") << hist << Markers{10000, 1000} << Sums{14, 0, 2};
        QTest::newRow("below one adds nothing") << points({{0.2, 0.1}, {0.3, 0.99}}) << Markers{} << Sums{0};
        // The number of sums is the number of markers plus one even without data, so readers can
        // rely on it.
        QTest::newRow("empty") << HovHistData{} << Markers{500} << Sums{0, 0};
    }
    void sums()
    {
        QFETCH(HovHistData, hist);
        QFETCH(Markers, markers);
        QFETCH(Sums, sums);
        QCOMPARE(hovLogIntegralSums(hist, markers), sums);

        // The same rows run again through the widget, to show that it passes its markers on and
        // keeps the result.
        HovHistWidget widget(0, true);
        widget.setLogIntConfig(HovLogIntegralConfig{true, markers});
        widget.updateHistogram(hist);
        QCOMPARE(widget.getLogIntSums(), sums);
        // Every point goes into the curve, summed or not.
        QCOMPARE(widget.waveformData().size(), 1);
        QCOMPARE(widget.waveformData().at(0).kind, 4);
        // Also holds for the empty row, where one curve without points is still expected.
        QCOMPARE(widget.waveformData().at(0).points.size(), hist.size());
    }

    void disabledSumsNothing()
    {
        // Walks through three states: the configuration a new widget starts with, enabled without
        // markers, and disabled again. The last step shows that the earlier sum of 5 is cleared
        // and not kept.
        HovHistWidget widget(1, true);
        widget.updateHistogram(points({{1, 5}}));
        QVERIFY(widget.getLogIntSums().isEmpty());
        widget.setLogIntConfig(HovLogIntegralConfig{true, {}});
        widget.updateHistogram(points({{1, 5}}));
        QCOMPARE(widget.getLogIntSums(), Sums{5});
        widget.setLogIntConfig(HovLogIntegralConfig{false, {}});
        widget.updateHistogram(points({{1, 5}}));
        QVERIFY(widget.getLogIntSums().isEmpty());
    }

    void axesAndSize()
    {
        HovHistWidget log(3, true);
        HovHistWidget plot(3, false);
        // The scale engines are not QObjects, so their kind is told by dynamic_cast. Both axes are
        // checked, as each has its own engine.
        QVERIFY(dynamic_cast<const QwtLogScaleEngine *>(log.axisScaleEngine(QwtPlot::xBottom)));
        QVERIFY(dynamic_cast<const QwtLogScaleEngine *>(log.axisScaleEngine(QwtPlot::yLeft)));
        QVERIFY(!dynamic_cast<const QwtLogScaleEngine *>(plot.axisScaleEngine(QwtPlot::xBottom)));
        QVERIFY(!dynamic_cast<const QwtLogScaleEngine *>(plot.axisScaleEngine(QwtPlot::yLeft)));
        QCOMPARE(log.minimumSize(), QSize(200, 200));
        // Until a board configuration arrives, the title is the bare number given to the
        // constructor.
        QCOMPARE(log.title().text(), QStringLiteral("3"));
        QVERIFY(!log.isLegendEnabled());
        log.setXAxisTitle(QStringLiteral("time, s"));
        QCOMPARE(log.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("time, s"));
    }

    void logAxisSpansTheCountedBins()
    {
        // Bins from 0.008 us to far beyond any interval; counts between 1 and 400 us only.
        HovHistData hist;
        // Bins outside the interval get 0.1, which is below one count and must not widen the
        // range.
        for (int bin = 0; bin < 4095; ++bin) {
            const double x = hovhist::logBinX(bin);
            hist.append({x, x >= 1.0 && x <= 400.0 ? 3.0 : 0.1});
        }
        const auto range = hovCountedXRange(hist);
        QVERIFY(range);
        // The range is wider than the counts by a factor of up to about 1.5 on each side, with a
        // little slack for where the bins fall: roughly 0.57 to 1 below and 400 to 601 above.
        QVERIFY(range->first >= 1.0 / 1.5 - 0.1 && range->first < 1.0);
        QVERIFY(range->second > 400.0 && range->second <= 400.0 * 1.5 + 1.0);
        // Without a single whole count there is no range at all, and callers have to test the
        // result before using it.
        QVERIFY(!hovCountedXRange(points({{1, 0.1}, {2, 0.1}})));

        HovHistWidget log(4, true);
        log.updateHistogram(hist);
        const QwtInterval shown = log.axisInterval(QwtPlot::xBottom);
        QCOMPARE(shown.minValue(), range->first);
        QCOMPARE(shown.maxValue(), range->second);
        // The plot histogram keeps its own scale.
        HovHistWidget plot(4, false);
        // The far point at 1e6 would change the axis if the range of the counts were applied here
        // as well.
        plot.updateHistogram(points({{1, 5}, {1e6, 5}}));
        QVERIFY(plot.axisAutoScale(QwtPlot::xBottom));
    }

    // The counts' span is labelled at every decade it reaches while the labels fit, however narrow
    // the span (two decades at least: a single "1" tells the operator nothing), and in a plot as
    // wide as the window gives each.
    void logAxisLabelsItsDecades_data()
    {
        QTest::addColumn<HovHistData>("hist");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<double>>("decades");
        // Values from 2 to 4 contain no power of ten, so the axis must reach out to both 1 and 10.
        QTest::newRow("inside one decade") << points({{2, 5}, {4, 9}}) << 600 << QList<double>{1, 10};
        QTest::newRow("across one") << points({{0.8, 5}, {6, 9}}) << 600 << QList<double>{0.1, 1, 10};
        QTest::newRow("on a decade") << points({{1, 5}}) << 600 << QList<double>{0.1, 1, 10};
        // With the margin, 0.5 to 300 becomes about 0.33 to 450. That holds 1, 10 and 100 but
        // neither 0.1 nor 1000.
        QTest::newRow("three decades") << points({{0.5, 5}, {300, 9}}) << 600 << QList<double>{1, 10, 100};
        QTest::newRow("six decades, a window's plot") << points({{0.01, 5}, {5000, 9}}) << 330
                                                      << QList<double>{0.01, 0.1, 1, 10, 100, 1000};
    }
    void logAxisLabelsItsDecades()
    {
        QFETCH(HovHistData, hist);
        QFETCH(int, width);
        QFETCH(QList<double>, decades);
        HovHistWidget log(4, true);
        log.resize(width, 260);
        log.show();
        // Which labels fit depends on the width in pixels, so the plot has to be laid out before
        // the histogram arrives.
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.updateHistogram(hist);
        // Major ticks inside the axis' span only: one beyond it leaves the first label no room.
        const QList<double> ticks = log.axisScaleDraw(QwtPlot::xBottom)->scaleDiv().ticks(QwtScaleDiv::MajorTick);
        // Collected only for the failure message, so that a wrong set of ticks can be read from
        // the log.
        QStringList shown;
        for (double tick : qAsConst(ticks))
            shown << QString::number(tick);
        // Comparing the sizes first also protects the loop below, which uses one index for both
        // lists.
        QVERIFY2(ticks.size() == decades.size(), qPrintable(shown.join(QLatin1Char(' '))));
        for (int i = 0; i < ticks.size(); ++i)
            QVERIFY2(qFuzzyCompare(ticks.at(i), decades.at(i)), qPrintable(shown.join(QLatin1Char(' '))));
    }

    void logTickStep_data()
    {
        QTest::addColumn<double>("decades");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("step");
        // The step follows from the pixels per decade: 300 / 6 = 50 leaves room for a label of 45.
        QTest::newRow("every decade fits") << 6.0 << 300 << 45 << 1;
        QTest::newRow("just fits") << 4.0 << 200 << 50 << 1;
        // Here a decade has 300 / 8 = 37.5 pixels. A label of 60 needs 1.6 of them, rounded up to
        // 2.
        QTest::newRow("every second") << 8.0 << 300 << 60 << 2;
        QTest::newRow("every third") << 9.0 << 200 << 60 << 3;
        // A plot that has not been laid out has no width; the step must then be 1 and not come
        // from a division by zero.
        QTest::newRow("no width yet") << 6.0 << 0 << 45 << 1;
    }
    void logTickStep()
    {
        QFETCH(double, decades);
        QFETCH(int, pixels);
        QFETCH(int, label);
        QFETCH(int, step);
        QCOMPARE(hovLogTickStep(decades, pixels, label), step);
    }

    // Seven decades on a narrow logarithmic plot: the labels of neighbouring major ticks stand apart.
    void logTickLabelsDoNotOverlap_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 260;
        QTest::newRow("wide") << 900;
    }
    void logTickLabelsDoNotOverlap()
    {
        QFETCH(int, width);
        HovHistWidget log(4, true);
        // The data comes before the final size, the reverse of logAxisLabelsItsDecades, so the
        // ticks have to be fitted again when the width changes.
        log.updateHistogram(points({{0.01, 3}, {9000, 3}}));
        log.resize(width, 220);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.replot();
        const QwtScaleDraw *draw = log.axisScaleDraw(QwtPlot::xBottom);
        const QList<double> ticks = draw->scaleDiv().ticks(QwtScaleDiv::MajorTick);
        // With fewer than two ticks the loop would compare nothing and the test would pass for no
        // reason.
        QVERIFY(ticks.size() >= 2);
        const QFont font = log.axisWidget(QwtPlot::xBottom)->font();
        for (int i = 1; i < ticks.size(); ++i) {
            const double gap = draw->scaleMap().transform(ticks.at(i)) - draw->scaleMap().transform(ticks.at(i - 1));
            // Each label is centred on its tick, so neighbours need half of both widths between
            // them: labels 30 and 40 wide need more than 35 pixels.
            const double needed = (draw->labelSize(font, ticks.at(i)).width() + draw->labelSize(font, ticks.at(i - 1)).width()) / 2;
            QVERIFY2(gap > needed, qPrintable(QStringLiteral("%1 and %2: %3 px apart, labels need %4")
                                                  .arg(ticks.at(i - 1)).arg(ticks.at(i)).arg(gap).arg(needed)));
        }
    }

    void titleFollowsTheBoardConfiguration()
    {
        // The widget was constructed with 1 and therefore takes its title from plot configuration
        // 1 of the board.
        HovHistWidget widget(1, false);
        ModularDeviceConfig cfg = boardConfig(1, 2);
        cfg.hovCoreConfig.hist.plotConfigs[1].name = QStringLiteral("beam");
        widget.setDeviceConfig(0, cfg);
        QCOMPARE(widget.title().text(), QStringLiteral("beam"));
        // The same configuration again leaves the title alone.
        widget.setTitleName(QStringLiteral("changed by hand"));
        widget.setDeviceConfig(1, cfg);
        QCOMPARE(widget.title().text(), QStringLiteral("changed by hand"));
        // Through the dispatcher: every board configuration reaches every widget.
        cfg.hovCoreConfig.hist.plotConfigs[1].name.clear();
        HovConfigDispatcher::instance()->setConfig(appConfig({cfg}));
        // An empty name falls back to a title made from the number. The wait allows for the
        // configuration arriving through the event loop.
        QTRY_COMPARE(widget.title().text(), QStringLiteral("Hist 1"));
        // Empties the shared dispatcher by hand, as this class has no cleanup() to do it.
        HovConfigDispatcher::instance()->setConfig(BaseDeviceAppConfig());
    }
};


// The generated main() creates the application object before any widget is built.
QTEST_MAIN(tst_HovHistWidget)
#include "tst_HovHistWidget.moc"
