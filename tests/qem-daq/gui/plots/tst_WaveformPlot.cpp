// The curve plot: curves from WaveformData, drawing kinds (per curve or for the whole plot), the
// line curves rasterised together, linear and base-10 logarithmic axes, markers, and a replot after
// new data even with auto replot switched off.

#include <qem-daq/gui/plots/QwtLog10ScaleEngine.h>
#include <qem-daq/gui/plots/WaveformKeyItem.h>
#include <qem-daq/gui/plots/WaveformLinesItem.h>
#include <qem-daq/gui/plots/WaveformPlot.h>

#include <qwt_plot_curve.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>

#include <QtTest>

namespace {

// Counts replots, the way a program's plot subclass sees them.
class CountingPlot : public WaveformPlot
{
public:
    void replot() override
    {
        ++replots;
        WaveformPlot::replot();
    }
    int replots = 0;
};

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
    void plotWideKind();
    void linesRaster_data();
    void linesRaster();
    void linesOnTopInOrderAndGaps();
    void linesDrawnOnTheCanvas();
    void valuesWithoutPointsDrawAgainstIndex();
    void scales();
    void markers();
    void replotsWithAutoReplotOff();
    void keyNamesFewCurves();
};

void tst_WaveformPlot::curvesFromData()
{
    WaveformPlot plot;
    plot.setWaveformData({curve(WaveformPlot::Lines, {{0, 1}, {1, 2}}), curve(WaveformPlot::Histogram, {{1, 5}, {2, 6}, {3, 0.1}}),
                          curve(WaveformPlot::Dots, {{0, 0}})});
    QCOMPARE(plot.curveCount(), 3);
    QVERIFY(!plot.curve(0)); // lines go to the lines item
    QCOMPARE(plot.linesItem()->curveCount(), 1);
    QCOMPARE(plot.linesItem()->curves().at(0).points, (QVector<QPointF>{{0, 1}, {1, 2}}));
    QCOMPARE(plot.linesItem()->boundingRect(), QRectF(QPointF(0, 1), QPointF(1, 2)));
    QCOMPARE(plot.curve(1)->style(), QwtPlotCurve::Steps);
    QCOMPARE(plot.curve(1)->dataSize(), size_t(3));
    QCOMPARE(plot.curve(1)->sample(2), QPointF(3, 0.1));
    QCOMPARE(plot.curve(2)->style(), QwtPlotCurve::NoCurve);
    QCOMPARE(plot.curve(1)->title().text(), QStringLiteral("curve 4"));

    plot.setWaveformData({curve(WaveformPlot::Sticks, {{0, 1}})}); // replaces
    QCOMPARE(plot.curveCount(), 1);
    QCOMPARE(plot.itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
    QCOMPARE(plot.linesItem()->curveCount(), 0);
    plot.clear();
    QCOMPARE(plot.curveCount(), 0);
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotCurve).isEmpty());
    plot.setWaveformData({curve(99, {{0, 1}})}); // unknown kind: lines
    QVERIFY(!plot.curve(0));
    QCOMPARE(plot.linesItem()->curveCount(), 1);
}

void tst_WaveformPlot::plotWideKind()
{
    WaveformPlot plot;
    // Curve numbers 4 and 14: with the plot's own kind they are channels, not drawing kinds.
    plot.setWaveformData({curve(4, {{0, 1}}), curve(14, {{0, 2}}), curve(5, {{0, 3}})});
    QVERIFY(plot.curve(0)); // 4 is Histogram while the curves pick their kind
    plot.setCurveKind(WaveformPlot::Lines);
    QCOMPARE(plot.curveCount(), 3); // redrawn with the kept data
    QVERIFY(!plot.curve(0));
    QCOMPARE(plot.linesItem()->curveCount(), 3);
    // The colour follows the number: 4 and 14 share theirs, 5 differs, and so does the position.
    QCOMPARE(plot.colourOf(0), plot.colourOf(1));
    QVERIFY(plot.colourOf(0) != plot.colourOf(2));
    QCOMPARE(plot.linesItem()->curves().at(1).colour, plot.colourOf(1));
    plot.setCurveKind(std::nullopt);
    QVERIFY(plot.curve(0));
    QVERIFY(plot.colourOf(0) != plot.colourOf(1));
}

namespace {

// Scale maps that put scale value v on pixel v: paint intervals [0, n - 1] for values [0, n - 1]
// (y upwards as on a plot).
struct PixelMaps
{
    explicit PixelMaps(int width, int height)
    {
        x.setPaintInterval(0, width - 1);
        x.setScaleInterval(0, width - 1);
        y.setPaintInterval(height - 1, 0);
        y.setScaleInterval(0, height - 1);
    }
    QwtScaleMap x;
    QwtScaleMap y;
};

// The rows drawn in each column of `image`: first and last, or (-1, -1) for an empty column.
QVector<QPair<int, int>> columnSpans(const QImage &image)
{
    QVector<QPair<int, int>> spans(image.width(), {-1, -1});
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0) {
                if (spans[x].first < 0)
                    spans[x].first = y;
                spans[x].second = y;
            }
    return spans;
}

} // namespace

void tst_WaveformPlot::linesRaster_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<int>("width");
    // Every column between the ends has pixels, each touching the next: no hole at band borders.
    QTest::newRow("flat across all bands") << QVector<QPointF>{{0, 10}, {999, 10}} << 1000;
    QTest::newRow("diagonal") << QVector<QPointF>{{0, 0}, {399, 99}} << 400;
    QTest::newRow("steep") << QVector<QPointF>{{10, 0}, {12, 99}} << 400;
    QTest::newRow("one point per column") << QVector<QPointF>{{0, 5}, {1, 90}, {2, 5}, {3, 50}} << 400;
    QTest::newRow("leaves the canvas") << QVector<QPointF>{{-50, 20}, {600, 80}} << 400;
}

void tst_WaveformPlot::linesRaster()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(int, width);
    const int height = 100;
    WaveformLinesItem item;
    item.setCurves({{points, Qt::red}});
    const PixelMaps maps(width, height);
    const QImage image = item.render(maps.x, maps.y, QPointF(0, 0), QSize(width, height));
    QCOMPARE(image.size(), QSize(width, height));
    const auto spans = columnSpans(image);
    const int first = std::max(0, int(points.first().x()));
    const int last = std::min(width - 1, int(points.last().x()));
    for (int x = 0; x < width; ++x) {
        const bool inside = x >= first && x <= last;
        QVERIFY2((spans[x].first >= 0) == inside, qPrintable(QString::number(x)));
        if (inside && x > first) // connected to the previous column
            QVERIFY2(spans[x].first <= spans[x - 1].second + 1 && spans[x].second >= spans[x - 1].first - 1,
                     qPrintable(QString::number(x)));
    }
    // The ends sit where the points map to (y upwards).
    if (points.first().y() >= 0 && points.first().x() >= 0) {
        const int y0 = height - 1 - int(points.first().y());
        QVERIFY(spans[first].first <= y0 && spans[first].second >= y0);
    }
    if (points.size() == 2 && points.first().y() == points.last().y()) // a flat line is one row
        for (int x = first; x <= last; ++x)
            QCOMPARE(spans[x], qMakePair(height - 1 - 10, height - 1 - 10));
}

void tst_WaveformPlot::linesOnTopInOrderAndGaps()
{
    WaveformLinesItem item;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    item.setCurves({{{{0, 50}, {99, 50}}, QColor(Qt::red)},
                    {{{0, 50}, {40, 50}, {nan, nan}, {60, 50}, {99, 50}}, QColor(Qt::blue)}});
    QCOMPARE(item.boundingRect(), QRectF(QPointF(0, 50), QPointF(99, 50))); // the gap does not count
    const PixelMaps maps(100, 100);
    const QImage image = item.render(maps.x, maps.y, QPointF(0, 0), QSize(100, 100));
    const int row = 99 - 50;
    QCOMPARE(QColor(image.pixel(10, row)), QColor(Qt::blue)); // the later curve on top
    QCOMPARE(QColor(image.pixel(50, row)), QColor(Qt::red));  // the gap shows the earlier one
    QCOMPARE(QColor(image.pixel(80, row)), QColor(Qt::blue));
    QCOMPARE(qAlpha(image.pixel(10, row - 1)), 0); // transparent elsewhere
    // The paint origin shifts the image: value 10 at paint position 10 lands on image column 5.
    const QImage shifted = item.render(maps.x, maps.y, QPointF(5, 0), QSize(100, 100));
    QCOMPARE(QColor(shifted.pixel(5, row)), QColor(Qt::blue));
    QCOMPARE(qAlpha(shifted.pixel(99, row)), 0);
}

void tst_WaveformPlot::linesDrawnOnTheCanvas()
{
    WaveformPlot plot;
    plot.resize(400, 300);
    plot.setCurveKind(WaveformPlot::Lines);
    WaveformData wave;
    wave.kind = 3;
    for (int i = 0; i < 100; ++i)
        wave.points.append(QPointF(i, (i % 10) * 10.0));
    plot.setWaveformData({wave});
    const QImage image = plot.canvas()->grab().toImage();
    const QRgb colour = plot.colourOf(0).rgb();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    QVERIFY2(drawn > 300, qPrintable(QString::number(drawn)));
}

void tst_WaveformPlot::valuesWithoutPointsDrawAgainstIndex()
{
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
    plot.QwtPlot::setAutoReplot(false);
    plot.replots = 0;
    plot.setWaveformData({curve(WaveformPlot::Histogram, {{1, 2}})});
    QCOMPARE(plot.replots, 1);
    QVERIFY(!plot.autoReplot()); // the caller's choice is kept
}

// A channel group (eight curves) gets a key in the upper right corner with each curve's colour and
// title; a whole event of many channels none.
void tst_WaveformPlot::keyNamesFewCurves()
{
    WaveformPlot plot;
    plot.resize(500, 400);
    plot.setCurveKind(WaveformPlot::Lines);
    plot.setAxisScale(QwtPlot::yLeft, 0, 100);
    QVector<WaveformData> group;
    for (int ch = 0; ch < 8; ++ch) {
        WaveformData wave;
        wave.kind = ch;
        wave.title = QStringLiteral("1A #%1").arg(ch);
        for (int i = 0; i < 50; ++i)
            wave.points.append(QPointF(i, 1.0));
        group.append(wave);
    }
    plot.setWaveformData(group);
    const QVector<WaveformKeyItem::Entry> &entries = plot.keyItem()->entries();
    QCOMPARE(entries.size(), 8);
    QCOMPARE(entries.at(3).title, QStringLiteral("1A #3"));
    QCOMPARE(entries.at(3).colour, plot.colourOf(3));

    // The key's swatches are drawn where no curve runs: the upper half of the canvas.
    const QImage image = plot.canvas()->grab().toImage();
    const QRgb colour = plot.colourOf(5).rgb() & 0xFFFFFF;
    int upper = 0;
    for (int y = 0; y < image.height() / 2; ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            upper += (image.pixel(x, y) & 0xFFFFFF) == colour;
    QVERIFY2(upper > 10, qPrintable(QString::number(upper)));

    QVector<WaveformData> many;
    for (int copy = 0; copy < 3; ++copy)
        many += group;
    plot.setWaveformData(many);
    QVERIFY(plot.keyItem()->entries().isEmpty());
    plot.clear();
    QVERIFY(plot.keyItem()->entries().isEmpty());
}

QTEST_MAIN(tst_WaveformPlot)
#include "tst_WaveformPlot.moc"
