#pragma once
// One plot item that draws many line curves at once: each curve becomes a polyline one device
// pixel wide, rasterised straight into an image (later curves on top), split into column bands
// that worker threads draw side by side; a curve whose x never decreases is searched for the
// points of each band. Drawing a thousand curves of a thousand points one QwtPlotCurve each costs
// far more than the monitor's redraw interval; this does not. A point with a non-finite
// coordinate breaks its curve. No antialiasing, no legend entries.

#include <qwt_plot_item.h>

#include <QColor>
#include <QPointF>
#include <QVector>


class WaveformLinesItem : public QwtPlotItem
{
public:
    static constexpr int Rtti = QwtPlotItem::Rtti_PlotUserItem + 0x2C1;

    WaveformLinesItem();
    ~WaveformLinesItem() override;

    struct Curve
    {
        QVector<QPointF> points;
        QColor colour;
    };

    void setCurves(QVector<Curve> curves);
    const QVector<Curve> &curves() const { return m_curves; }
    int curveCount() const { return m_curves.size(); }

    int rtti() const override { return Rtti; }
    QRectF boundingRect() const override;
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect) const override;

    // The rasterisation on its own: the curves mapped through xMap and yMap into an image of
    // `size` device pixels whose origin is the paint position `origin` (transparent where nothing
    // is drawn). The draw() path and the tests use it alike.
    QImage render(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QPointF &origin, const QSize &size,
                  qreal devicePixelRatio = 1.0) const;

private:
    QVector<Curve> m_curves;
    QVector<bool> m_increasing; // x finite and never decreasing, per curve
    QRectF m_bounds;
};
