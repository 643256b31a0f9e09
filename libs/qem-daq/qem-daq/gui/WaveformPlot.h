#pragma once
// The framework's curve plot on Qwt: each WaveformData becomes one curve. WaveformData.kind picks
// the drawing (Lines 0, Sticks 1, Dots 2, Steps 3, Histogram 4: steps from the left edge of each
// bin); a curve without points draws its values against their index. Axes are linear or base-10
// logarithmic; vertical and horizontal markers; replotted after every change (auto replot on).

#include "QxwPlot.h"

#include <lib-common/WaveformData.h>

#include <QVector>

class QwtPlotCurve;
class QwtPlotMarker;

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

    int curveCount() const { return m_curves.size(); }
    QwtPlotCurve *curve(int index) const { return m_curves.value(index); }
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
    void replotNow();

    QVector<WaveformData> m_data;
    QVector<QwtPlotCurve *> m_curves;
    QVector<QwtPlotMarker *> m_markers;
};
