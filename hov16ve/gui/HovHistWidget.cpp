#include "HovHistWidget.h"

#include "config/HovConfigDispatcher.h"

#include <qem-daq/gui/plots/QwtLog10ScaleEngine.h>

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

QVector<quint64> hovLogIntegralSums(const HovHistData &hist, const QVector<qint32> &markers)
{
    QVector<quint64> sums(markers.size() + 1, 0);
    QVector<double> bounds;
    bounds.reserve(markers.size());
    for (qint32 marker : markers)
        bounds.append(marker * 0.001);
    for (const HovHistPoint &point : hist) {
        if (!(point.y >= 1.0))
            continue;
        int k = 0;
        while (k < bounds.size() && !(bounds.at(k) > point.x))
            ++k;
        sums[k] += quint64(point.y);
    }
    return sums;
}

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
        // Out to whole decades beyond the margin: the axis labels its decades, two at least.
        range->first = std::pow(10.0, std::floor(std::log10(range->first / 1.5)));
        range->second = std::pow(10.0, std::ceil(std::log10(range->second * 1.5)));
    }
    return range;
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
    fitLogTicks();
}

void HovHistWidget::fitLogTicks()
{
    if (!logAxes)
        return;
    // Room for the widest label the axis can carry ("10,000,000") beside each major tick.
    const int label = axisWidget(QwtPlot::xBottom)->fontMetrics().horizontalAdvance(QStringLiteral("10,000,000 "));
    const int ticks = std::max(2, width() / std::max(1, label));
    if (axisMaxMajor(QwtPlot::xBottom) != ticks)
        setAxisMaxMajor(QwtPlot::xBottom, ticks);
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
    logIntEnabled = cfg.en;
    logIntMarkers = cfg.markers;
}

void HovHistWidget::updateHistogram(const HovHistData &h)
{
    logIntSums.clear();
    if (logIntEnabled)
        logIntSums = hovLogIntegralSums(h, logIntMarkers);
    WaveformData wave;
    wave.kind = WaveformPlot::Histogram;
    wave.points.reserve(h.size());
    for (const HovHistPoint &point : h)
        wave.points.append(QPointF(point.x, point.y));
    clear();
    setAutoReplot(false);
    // A log histogram's bins reach far beyond any interval that occurs: show the counted ones.
    if (logAxes) {
        if (const auto range = hovCountedXRange(h))
            setAxisScale(QwtPlot::xBottom, range->first, range->second);
        else
            setAxisAutoScale(QwtPlot::xBottom);
    }
    setWaveformData({wave});
}
