// The curve plot: curves from WaveformData, drawing kinds, linear and base-10 logarithmic axes,
// markers, and a replot after new data even with auto replot switched off.

#include <qem-daq/gui/QwtLog10ScaleEngine.h>
#include <qem-daq/gui/WaveformPlot.h>

#include <qwt_plot_curve.h>
#include <qwt_scale_engine.h>

#include <QtTest>

namespace {

// Counts replots, the way a program's plot subclass sees them.
class CountingPlot : public WaveformPlot
{
public:
    // replot is virtual in QwtPlot, so calls made inside the base classes land here too. The count
    // rises first, then the real drawing runs.
    void replot() override
    {
        ++replots;
        WaveformPlot::replot();
    }
    int replots = 0;
};

// The title is made from the kind number, so the expected "curve 0" in curvesFromData also depends
// on Lines having the value 0.
WaveformData curve(qint32 kind, QVector<QPointF> points, QVector<qint64> values = {})
{
    WaveformData data;
    data.kind = kind;
    data.points = std::move(points);
    data.values = std::move(values);
    data.title = QStringLiteral("curve %1").arg(kind);
    return data;
}

} // namespace

class tst_WaveformPlot : public QObject
{
    Q_OBJECT

private slots:
    void curvesFromData();
    void valuesWithoutPointsDrawAgainstIndex();
    void scales();
    void markers();
    void replotsWithAutoReplotOff();
};

void tst_WaveformPlot::curvesFromData()
{
    WaveformPlot plot;
    // One call carries three kinds, and the curve indexes below follow the order of this list.
    plot.setWaveformData({curve(WaveformPlot::Lines, {{0, 1}, {1, 2}}), curve(WaveformPlot::Histogram, {{1, 5}, {2, 6}, {3, 0.1}}),
                          curve(WaveformPlot::Dots, {{0, 0}})});
    QCOMPARE(plot.curveCount(), 3);
    QCOMPARE(plot.curve(0)->style(), QwtPlotCurve::Lines);
    QCOMPARE(plot.curve(1)->style(), QwtPlotCurve::Steps);
    QCOMPARE(plot.curve(1)->dataSize(), size_t(3));
    QCOMPARE(plot.curve(1)->sample(2), QPointF(3, 0.1));
    // NoCurve means that Qwt draws no line between the samples.
    QCOMPARE(plot.curve(2)->style(), QwtPlotCurve::NoCurve);
    QCOMPARE(plot.curve(0)->title().text(), QStringLiteral("curve 0"));

    plot.setWaveformData({curve(WaveformPlot::Sticks, {{0, 1}})}); // replaces
    QCOMPARE(plot.curveCount(), 1);
    // curveCount is the plot's own count, while itemList asks Qwt what is attached. Both are
    // compared, so a replaced curve that stayed attached would be noticed.
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
    plot.clear();
    QCOMPARE(plot.curveCount(), 0);
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotCurve).isEmpty());
    plot.setWaveformData({curve(99, {{0, 1}})}); // unknown kind: lines
    QCOMPARE(plot.curve(0)->style(), QwtPlotCurve::Lines);
}

void tst_WaveformPlot::valuesWithoutPointsDrawAgainstIndex()
{
    // Without points each value is drawn over its position in the list: 10 at x = 0, -3 at x = 1,
    // 7 at x = 2.
    const auto points = WaveformPlot::curvePoints(curve(WaveformPlot::Lines, {}, {10, -3, 7}));
    QCOMPARE(points, (QVector<QPointF>{{0, 10}, {1, -3}, {2, 7}}));
    // Points given: the values are carried, not drawn.
    QCOMPARE(WaveformPlot::curvePoints(curve(WaveformPlot::Lines, {{5, 5}}, {1, 2})), (QVector<QPointF>{{5, 5}}));
}

void tst_WaveformPlot::scales()
{
    WaveformPlot plot;
    QVERIFY(!plot.isAxisLogScale(QwtPlot::xBottom));
    plot.setAxisLogScale(QwtPlot::xBottom, true);
    plot.setAxisLogScale(QwtPlot::yLeft, true);
    QVERIFY(plot.isAxisLogScale(QwtPlot::xBottom));
    QCOMPARE(plot.axisScaleEngine(QwtPlot::yLeft)->base(), 10.0);
    plot.setAxisLogScale(QwtPlot::xBottom, false);
    QVERIFY(!plot.isAxisLogScale(QwtPlot::xBottom));
    // Plot code may install the base-10 engine itself.
    plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLog10ScaleEngine);
    QVERIFY(plot.isAxisLogScale(QwtPlot::xBottom));
    QCOMPARE(plot.axisScaleEngine(QwtPlot::xBottom)->base(), 10.0);
}

void tst_WaveformPlot::markers()
{
    WaveformPlot plot;
    plot.addVerticalMarker(1.5, QStringLiteral("gate"));
    plot.addHorizontalMarker(100);
    QCOMPARE(plot.markerCount(), 2);
    // The markers are counted as attached plot items as well, so clearMarkers has to detach them
    // and not just forget them.
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotMarker).size(), 2);
    plot.setWaveformData({curve(WaveformPlot::Lines, {{0, 1}})}); // markers stay with new data
    plot.clear();
    QCOMPARE(plot.markerCount(), 2);
    plot.clearMarkers();
    QCOMPARE(plot.markerCount(), 0);
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotMarker).isEmpty());
}

void tst_WaveformPlot::replotsWithAutoReplotOff()
{
    CountingPlot plot;
    plot.enableLegend(true);
    QVERIFY(plot.isLegendEnabled());
    plot.enableLegend(false);
    QVERIFY(!plot.isLegendEnabled());
    plot.clear();
    // The qualified call sets the QwtPlot property directly, past any function of the same name in
    // a subclass.
    plot.QwtPlot::setAutoReplot(false);
    // The legend and clear calls above may have replotted already, so counting starts anew here.
    plot.replots = 0;
    plot.setWaveformData({curve(WaveformPlot::Histogram, {{1, 2}})});
    // Exactly one replot is expected: none would leave the old picture on screen, and more would
    // be wasted drawing.
    QCOMPARE(plot.replots, 1);
    QVERIFY(!plot.autoReplot()); // the caller's choice is kept
}

QTEST_MAIN(tst_WaveformPlot)
#include "tst_WaveformPlot.moc"
