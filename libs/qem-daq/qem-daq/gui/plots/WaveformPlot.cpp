/*
 * Shows a set of waveforms, each drawn in its own kind or all in one forced kind. Line waveforms
 * are gathered into one shared item for speed, while the other kinds get a Qwt curve each. New
 * data replaces all curves and key entries, and a change of kind rebuilds them from the stored
 * data. Markers are kept apart, so they survive new data and go only through clearMarkers().
 */
#include "WaveformPlot.h"

#include "QwtLog10ScaleEngine.h"
#include "WaveformKeyItem.h"
#include "WaveformLinesItem.h"

#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <QPen>

namespace {

const QVector<QColor> &curveColours()
{
    static const QVector<QColor> colours{QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                         QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                         QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
                                         QColor(0x17, 0xbe, 0xcf)};
    return colours;
}

} // namespace

WaveformPlot::WaveformPlot(QWidget *parent)
    : QxwPlot(parent), m_lines(new WaveformLinesItem), m_key(new WaveformKeyItem)
{
    m_lines->attach(this);
    m_key->attach(this);
    setAutoReplot(true);
}

// The plot deletes the curves, the lines item and the markers still attached to it.
WaveformPlot::~WaveformPlot() = default;

void WaveformPlot::setAxisLogScale(int axisId, bool logarithmic)
{
    if (logarithmic)
        setAxisScaleEngine(axisId, new QwtLog10ScaleEngine);
    else
        setAxisScaleEngine(axisId, new QwtLinearScaleEngine);
    replotNow();
}

bool WaveformPlot::isAxisLogScale(int axisId) const
{
    // The cast is to the base class, so a logarithmic engine of another base counts as well.
    return dynamic_cast<const QwtLogScaleEngine *>(axisScaleEngine(axisId)) != nullptr;
}

QVector<QPointF> WaveformPlot::curvePoints(const WaveformData &data)
{
    // Explicit points win over values. Values alone get their index as x: 5, 7 become (0, 5) and
    // (1, 7).
    if (!data.points.isEmpty() || data.values.isEmpty())
        return data.points;
    QVector<QPointF> points;
    points.reserve(data.values.size());
    for (int i = 0; i < data.values.size(); ++i)
        points.append(QPointF(i, double(data.values.at(i))));
    return points;
}

void WaveformPlot::setCurveKind(std::optional<CurveKind> kind)
{
    if (kind == m_curveKind)
        return;
    m_curveKind = kind;
    // The copy is needed: setWaveformData() takes a reference and clears m_data before reading its
    // argument, so passing m_data itself would lose the waveforms.
    setWaveformData(QVector<WaveformData>(m_data));
}

WaveformPlot::CurveKind WaveformPlot::kindOf(const WaveformData &data) const
{
    // A forced kind overrides what each waveform asks for; otherwise a kind number not listed
    // below is drawn as lines.
    if (m_curveKind)
        return *m_curveKind;
    switch (data.kind) {
    case Sticks:
    case Dots:
    case Steps:
    case Histogram:
        return CurveKind(data.kind);
    default:
        return Lines;
    }
}

QColor WaveformPlot::colourOf(int index) const
{
    // Under a forced kind the colour tells the waveforms' own kinds apart, otherwise their
    // positions. It reads m_data, which must therefore be set before the curves are built.
    const int number = m_curveKind ? m_data.value(index).kind : index;
    const int count = curveColours().size();
    // Wraps into the palette for negative numbers too: with ten colours, 12 gives 2 and -1 gives
    // 9.
    return curveColours().at(((number % count) + count) % count);
}

void WaveformPlot::setWaveformData(const QVector<WaveformData> &data)
{
    const bool wasAuto = autoReplot();
    // Each attach, detach or item change would otherwise trigger a replot of a half-built plot;
    // the caller's setting returns once everything is in place.
    setAutoReplot(false);
    removeCurves();
    m_data = data;
    QVector<WaveformLinesItem::Curve> lines;
    QVector<WaveformKeyItem::Entry> key;
    // Counts all waveforms, titled or not: 17 waveforms with five titles get no key, since it
    // would name only some of them.
    const bool keyed = data.size() <= WaveformKeyItem::MaxEntries;
    // One slot per waveform; those drawn by the shared lines item keep null, which removeCurves()
    // skips.
    m_curves.fill(nullptr, data.size());
    for (int i = 0; i < data.size(); ++i) {
        const WaveformData &wave = data.at(i);
        const CurveKind kind = kindOf(wave);
        const QColor colour = colourOf(i);
        if (keyed && !wave.title.isEmpty())
            key.append({wave.title, colour});
        if (kind == Lines) {
            lines.append({curvePoints(wave), colour});
            continue;
        }
        auto *curve = new QwtPlotCurve(wave.title);
        curve->setPen(QPen(colour, 1.0));
        switch (kind) {
        case Sticks:
            curve->setStyle(QwtPlotCurve::Sticks);
            break;
        case Dots:
            curve->setStyle(QwtPlotCurve::NoCurve);
            curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(colour), QPen(colour), QSize(4, 4)));
            break;
        default:
            curve->setStyle(QwtPlotCurve::Steps);
            // Steps and histograms share the step style; the attribute moves the vertical edge to
            // the other end of each step.
            curve->setCurveAttribute(QwtPlotCurve::Inverted, kind == Histogram);
            break;
        }
        curve->setSamples(curvePoints(wave));
        curve->attach(this);
        m_curves[i] = curve;
    }
    m_lines->setCurves(std::move(lines));
    m_key->setEntries(std::move(key));
    setAutoReplot(wasAuto);
    replotNow();
}

void WaveformPlot::clear()
{
    // Markers stay. With automatic replotting off, the old picture remains until the next replot.
    removeCurves();
    if (autoReplot())
        replot();
}

void WaveformPlot::removeCurves()
{
    for (QwtPlotCurve *curve : qAsConst(m_curves)) {
        if (!curve)
            continue;
        curve->detach();
        delete curve;
    }
    m_curves.clear();
    m_data.clear();
    // The lines item and the key are emptied rather than deleted, as they stay attached for the
    // plot's lifetime.
    m_lines->setCurves({});
    m_key->setEntries({});
}

QwtPlotMarker *WaveformPlot::addMarker(double value, Qt::Orientation orientation, const QString &label)
{
    auto *marker = new QwtPlotMarker;
    marker->setLineStyle(orientation == Qt::Vertical ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
    marker->setLinePen(QPen(QColor(0x80, 0x80, 0x80), 1.0, Qt::DashLine));
    if (orientation == Qt::Vertical)
        marker->setXValue(value);
    else
        marker->setYValue(value);
    if (!label.isEmpty()) {
        marker->setLabel(QwtText(label));
        marker->setLabelAlignment(Qt::AlignTop | Qt::AlignRight);
    }
    marker->attach(this);
    // The plot owns the marker, and this list lets clearMarkers() find it again. The returned
    // pointer is valid until then.
    m_markers.append(marker);
    replotNow();
    return marker;
}

void WaveformPlot::addVerticalMarker(double x, const QString &label)
{
    addMarker(x, Qt::Vertical, label);
}

void WaveformPlot::addHorizontalMarker(double y, const QString &label)
{
    addMarker(y, Qt::Horizontal, label);
}

void WaveformPlot::clearMarkers()
{
    for (QwtPlotMarker *marker : qAsConst(m_markers)) {
        marker->detach();
        delete marker;
    }
    m_markers.clear();
    replotNow();
}

void WaveformPlot::replotNow()
{
    // Replots whatever the automatic setting is, so changes to scales, data and markers show at
    // once.
    replot();
}
