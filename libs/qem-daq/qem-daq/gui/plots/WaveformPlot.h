#pragma once
// The framework's curve plot on Qwt: each WaveformData becomes one curve. WaveformData.kind picks
// the drawing (Lines 0, Sticks 1, Dots 2, Steps 3, Histogram 4: steps from the left edge of each
// bin), unless the plot has a kind of its own (setCurveKind): then every curve is drawn that way
// and WaveformData.kind is the curve's number, which gives it its colour, so a channel keeps its
// colour from one event to the next. A curve without points draws its values against their index.
// Line curves are drawn together by one WaveformLinesItem (fast for thousands of curves); the
// other kinds by a QwtPlotCurve each. With few curves a key (WaveformKeyItem) names each by its title. Axes are linear or base-10 logarithmic; vertical and
// horizontal markers; replotted after every change (auto replot on).

#include "QxwPlot.h"

#include <lib-common/WaveformData.h>

#include <QColor>
#include <QVector>

#include <optional>

class QwtPlotCurve;
class QwtPlotMarker;
class WaveformKeyItem;
class WaveformLinesItem;

class WaveformPlot : public QxwPlot
{
    Q_OBJECT

public:
    enum CurveKind { Lines = 0, Sticks = 1, Dots = 2, Steps = 3, Histogram = 4 };

    explicit WaveformPlot(QWidget *parent = nullptr);
    ~WaveformPlot() override;

    // axisId: QwtPlot::xBottom, yLeft, ...
    void setAxisLogScale(int axisId, bool logarithmic);
    bool isAxisLogScale(int axisId) const;

    // The plot's own drawing kind for every curve; none (the default) reads it from each curve.
    void setCurveKind(std::optional<CurveKind> kind);
    std::optional<CurveKind> curveKind() const { return m_curveKind; }
    CurveKind kindOf(const WaveformData &data) const;
    QColor colourOf(int index) const;

    int curveCount() const { return m_data.size(); }
    // The Qwt curve that draws curve `index`; null for a line curve (the lines item draws those).
    QwtPlotCurve *curve(int index) const { return m_curves.value(index); }
    WaveformLinesItem *linesItem() const { return m_lines; }
    WaveformKeyItem *keyItem() const { return m_key; }
    const QVector<WaveformData> &waveformData() const { return m_data; }
    // The points a WaveformData is drawn with.
    static QVector<QPointF> curvePoints(const WaveformData &data);

    void addVerticalMarker(double x, const QString &label = QString());
    void addHorizontalMarker(double y, const QString &label = QString());
    void clearMarkers();
    int markerCount() const { return m_markers.size(); }

public slots:
    // Replaces the curves with these and replots.
    void setWaveformData(const QVector<WaveformData> &data);
    // Removes the curves (markers stay).
    void clear();

private:
    QwtPlotMarker *addMarker(double value, Qt::Orientation orientation, const QString &label);
    void removeCurves();
    void replotNow();

    std::optional<CurveKind> m_curveKind;
    QVector<WaveformData> m_data;
    QVector<QwtPlotCurve *> m_curves; // one per curve, null where the lines item draws it
    WaveformLinesItem *m_lines;
    WaveformKeyItem *m_key;
    QVector<QwtPlotMarker *> m_markers;
};
