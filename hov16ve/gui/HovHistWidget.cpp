/*
 * Turns one histogram into a curve and, on logarithmic axes, fits the x axis to the bins that hold
 * counts. New data enters through updateHistogram, which sums the counts between the markers if
 * enabled, then picks the x span, sets the ticks and hands the curve to the base plot. The free
 * functions do the arithmetic for sums, span and ticks without touching a widget. A resize works
 * out the tick step again, since the room for labels follows the canvas width.
 */
#include "HovHistWidget.h"

#include "config/HovConfigDispatcher.h"

#include <qem-daq/gui/plots/QwtLog10ScaleEngine.h>

#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

#include <qwt_scale_engine.h>
#include <qwt_text.h>

#include <QFont>


namespace {

QwtText thinText(const QString &text)
{
    QwtText result(text, QwtText::AutoText);
    QFont font;
    font.setWeight(0);
    result.setFont(font);
    return result;
}

} // namespace

// Markers 1000 and 5000 become bounds 1 and 5, so x = 0.5 counts in sums[0], x = 3 in sums[1] and
// x = 7 in sums[2]. An x equal to a bound falls in the interval above it. The bounds are searched
// in the given order, so the markers must ascend.
QVector<quint64> hovLogIntegralSums(const HovHistData &hist, const QVector<qint32> &markers)
{
    QVector<quint64> sums(markers.size() + 1, 0);
    QVector<double> bounds;
    bounds.reserve(markers.size());
    for (qint32 marker : markers)
        bounds.append(marker * 0.001);
    for (const HovHistPoint &point : hist) {
        // Written as a negation so that a NaN count is skipped too.
        if (!(point.y >= 1.0))
            continue;
        int k = 0;
        while (k < bounds.size() && !(bounds.at(k) > point.x))
            ++k;
        sums[k] += quint64(point.y);
    }
    return sums;
}

// Bins at x <= 0 are left out because they have no logarithm. Counts at 2 and 5 widen to 1.33 and
// 7.5; no decade lies inside, so the result is 1 to 10.
std::optional<QPair<double, double>> hovCountedXRange(const HovHistData &hist)
{
    std::optional<QPair<double, double>> range;
    for (const HovHistPoint &point : hist) {
        if (!(point.y >= 1.0) || !(point.x > 0))
            continue;
        if (!range)
            range = qMakePair(point.x, point.x);
        range->first = qMin(range->first, point.x);
        range->second = qMax(range->second, point.x);
    }
    if (range) {
        range->first /= 1.5;
        range->second *= 1.5;
        // Fewer than two decades inside: out to the decades around it, so that two at least are labelled.
        if (std::floor(std::log10(range->second)) - std::ceil(std::log10(range->first)) < 1) {
            range->first = std::pow(10.0, std::floor(std::log10(range->first)));
            range->second = std::pow(10.0, std::ceil(std::log10(range->second)));
        }
    }
    return range;
}

// Ten decades with 60 px labels on 300 px give 600 / 300 = 2 decades per label.
int hovLogTickStep(double decades, int pixels, int label)
{
    if (!(decades > 0) || pixels <= 0)
        return 1;
    return std::max(1, int(std::ceil(label * decades / pixels)));
}

QwtScaleDiv hovLogScaleDiv(double from, double to, int step)
{
    QList<double> minor;
    QList<double> major;
    // Only ticks inside the span: the engine's would keep one a decade beyond a wide span's lower end
    // (its tolerance is linear), which leaves no room for the first label.
    const auto inside = [from, to](double value) { return value >= from * (1 - 1e-9) && value <= to * (1 + 1e-9); };
    // The step divides the exponent, so it must be at least 1. From 20 to 3000 at step 1 the loop
    // starts at exponent 1: 10 is outside, 20 to 90 become minor ticks, 100 and 1000 major ones.
    for (int exponent = int(std::floor(std::log10(from))); exponent <= int(std::ceil(std::log10(to))); ++exponent) {
        const double decade = std::pow(10.0, exponent);
        const bool labelled = (exponent % step + step) % step == 0;
        if (labelled && inside(decade))
            major.append(decade);
        else if (inside(decade))
            minor.append(decade);
        for (int multiple = 2; step == 1 && multiple <= 9; ++multiple)
            if (inside(multiple * decade))
                minor.append(multiple * decade);
    }
    return QwtScaleDiv(from, to, minor, QList<double>(), major);
}

HovHistWidget::HovHistWidget(int id, bool log, QWidget *parent) : WaveformPlot(parent), histId(id), logAxes(log)
{
    connect(HovConfigDispatcher::instance(), &BaseConfigDispatcher::deviceConfigChanged, this,
            [this](const DeviceIndex &, const ConfigKey &key, const ModularDeviceConfig &config) {
                setDeviceConfig(key, config);
            });
    setMinimumHeight(200);
    setMinimumWidth(200);
    if (log) {
        setAxisScaleEngine(QwtPlot::xBottom, new QwtLog10ScaleEngine);
        setAxisScaleEngine(QwtPlot::yLeft, new QwtLog10ScaleEngine);
    } else {
        setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine);
        setAxisScaleEngine(QwtPlot::yLeft, new QwtLinearScaleEngine);
    }
    setTitleName(QStringLiteral("%1").arg(histId));
    enableLegend(false);
}

HovHistWidget::~HovHistWidget() = default;

void HovHistWidget::resizeEvent(QResizeEvent *event)
{
    WaveformPlot::resizeEvent(event);
    if (!logAxes || axisAutoScale(QwtPlot::xBottom))
        return;
    const QwtInterval shown = axisInterval(QwtPlot::xBottom);
    // scaleLogAxis overwrites logTickStep, so the old value is kept to tell whether the ticks
    // moved and a redraw is needed.
    const int step = logTickStep;
    scaleLogAxis(shown.minValue(), shown.maxValue());
    if (logTickStep != step)
        replot();
}

void HovHistWidget::scaleLogAxis(double from, double to)
{
    if (!(from > 0) || !(to > from))
        return;
    // Room between neighbouring major ticks for half of each one's decade label, and a gap.
    const QFontMetrics metrics = axisWidget(QwtPlot::xBottom)->fontMetrics();
    const QwtScaleDraw *draw = axisScaleDraw(QwtPlot::xBottom);
    int label = 0;
    int previous = -1;
    // The 1e-9 keeps an end decade whose logarithm is off by rounding.
    for (int exponent = int(std::ceil(std::log10(from) - 1e-9)); exponent <= int(std::floor(std::log10(to) + 1e-9)); ++exponent) {
        const int width = metrics.horizontalAdvance(draw->label(std::pow(10.0, exponent)).text());
        // Neighbours 20 and 30 px wide need (20 + 30 + 1) / 2 = 25 px, halves rounded up; the
        // widest such pair decides. The first label has no neighbour yet and counts whole.
        label = std::max(label, previous < 0 ? width : (previous + width + 1) / 2);
        previous = width;
    }
    label += metrics.horizontalAdvance(QLatin1Char(' '));
    const int pixels = canvas()->contentsRect().width();
    // A canvas that has no width yet is replaced by the widget's own width.
    logTickStep = hovLogTickStep(std::log10(to / from), pixels > 0 ? pixels : width(), label);
    setAxisScaleDiv(QwtPlot::xBottom, hovLogScaleDiv(from, to, logTickStep));
}

void HovHistWidget::setTitleName(const QString &name)
{
    setTitle(thinText(name));
}

void HovHistWidget::setXAxisTitle(const QString &title)
{
    setAxisTitle(QwtPlot::xBottom, thinText(title));
}

void HovHistWidget::setYAxisTitle(const QString &title)
{
    setAxisTitle(QwtPlot::yLeft, thinText(title));
}

void HovHistWidget::setDeviceConfig(const ConfigKey &, const ModularDeviceConfig &newConfig)
{
    if (newConfig == deviceConfig)
        return;
    deviceConfig = newConfig;
    setTitleName(getHovHistDisplayName(deviceConfig.hovCoreConfig.hist, histId));
}

void HovHistWidget::setLogIntConfig(const HovLogIntegralConfig &cfg)
{
    if (cfg.en == logIntEnabled && cfg.markers == logIntMarkers)
        return;
    // Sums already made stay as they are; the new markers apply from the next updateHistogram on.
    logIntEnabled = cfg.en;
    logIntMarkers = cfg.markers;
}

void HovHistWidget::updateHistogram(const HovHistData &h)
{
    // Cleared first, so that sums of an earlier histogram do not outlive switching the summing
    // off.
    logIntSums.clear();
    if (logIntEnabled)
        logIntSums = hovLogIntegralSums(h, logIntMarkers);
    WaveformData wave;
    wave.kind = WaveformPlot::Histogram;
    wave.points.reserve(h.size());
    for (const HovHistPoint &point : h)
        wave.points.append(QPointF(point.x, point.y));
    clear();
    // Axis changes would otherwise redraw the plot before the new curve is in.
    setAutoReplot(false);
    // A log histogram's bins reach far beyond any interval that occurs: show the counted ones.
    if (logAxes) {
        if (const auto range = hovCountedXRange(h))
            scaleLogAxis(range->first, range->second);
        else
            setAxisAutoScale(QwtPlot::xBottom);
    }
    setWaveformData({wave});
}
