#include "WaveformLinesItem.h"

#include <qwt_scale_map.h>

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Mapped coordinates are kept well inside int so that segment arithmetic cannot overflow.
constexpr double pixelLimit = double(1 << 24);

inline int toPixel(double device)
{
    device = std::clamp(device, -pixelLimit, pixelLimit);
    // Truncation of a positive value is floor; shift up, round, shift back.
    return int(device + pixelLimit + 0.5) - int(pixelLimit);
}

// One axis: scale value -> device pixel, through the scale map's transformation.
class AxisMapper
{
public:
    AxisMapper(const QwtScaleMap &map, double origin, qreal ratio) : m_map(map), m_origin(origin), m_ratio(ratio) {}
    double operator()(double value) const { return (m_map.transform(value) - m_origin) * m_ratio; }

private:
    const QwtScaleMap &m_map;
    double m_origin;
    qreal m_ratio;
};

// The same for a linear scale map, as one multiplication and one addition.
class LinearAxisMapper
{
public:
    LinearAxisMapper(const QwtScaleMap &map, double origin, qreal ratio)
    {
        const double t0 = map.transform(0.0);
        m_scale = (map.transform(1.0) - t0) * ratio;
        m_offset = (t0 - origin) * ratio;
    }
    double operator()(double value) const { return value * m_scale + m_offset; }

private:
    double m_scale;
    double m_offset;
};

// Even bands of `count` items, at most one per worker thread.
QVector<QPair<int, int>> bands(int count, int minimumPerBand)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    const int n = std::clamp(count / std::max(1, minimumPerBand), 1, threads);
    QVector<QPair<int, int>> result;
    for (int i = 0; i < n; ++i)
        result.append({int(qint64(count) * i / n), int(qint64(count) * (i + 1) / n)});
    return result;
}

// Runs f on every range, the ranges side by side on the worker threads; returns when all are done.
template <class F>
void forEachInParallel(QVector<QPair<int, int>> ranges, const F &f)
{
    QtConcurrent::blockingMap(ranges, [&f](QPair<int, int> &range) { f(range); });
}

// Draws segments into the columns c0 <= x < c1 of an ARGB32 image, and nowhere else.
class BandPainter
{
public:
    BandPainter(uchar *bits, qsizetype bytesPerLine, int height, int c0, int c1)
        : m_bits(bits), m_stride(bytesPerLine / qsizetype(sizeof(quint32))), m_height(height), m_c0(c0), m_c1(c1)
    {}

    void segment(int x0, int y0, int x1, int y1, quint32 colour)
    {
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (x1 < m_c0 || x0 >= m_c1)
            return;
        const int dx = x1 - x0;
        if (dx == 0) {
            span(x0, y0, y1, colour);
            return;
        }
        if (dx == 1) { // the common case: one sample per column
            const int mid = y0 + (y1 - y0) / 2;
            span(x0, y0, mid, colour);
            span(x1, mid, y1, colour);
            return;
        }
        // Column x0 + k holds the part of the segment between its two pixel boundaries, the
        // boundary after column x0 + k lying at y0 + slope * (k + 0.5).
        const double slope = double(qint64(y1) - y0) / dx;
        const int first = std::max(x0, m_c0) - x0;
        const int last = std::min(x1, m_c1 - 1) - x0;
        double boundary = y0 + slope * (first - 0.5);
        int from = first == 0 ? y0 : toPixel(boundary);
        for (int k = first; k <= last; ++k) {
            boundary += slope;
            const int to = k == dx ? y1 : toPixel(boundary);
            span(x0 + k, from, to, colour);
            from = to;
        }
    }

private:
    void span(int x, int a, int b, quint32 colour)
    {
        if (x < m_c0 || x >= m_c1)
            return;
        if (a > b)
            std::swap(a, b);
        if (b < 0 || a >= m_height)
            return;
        a = std::max(a, 0);
        b = std::min(b, m_height - 1);
        quint32 *pixel = reinterpret_cast<quint32 *>(m_bits) + qsizetype(a) * m_stride + x;
        for (int y = a; y <= b; ++y, pixel += m_stride)
            *pixel = colour;
    }

    uchar *m_bits;
    qsizetype m_stride;
    int m_height;
    int m_c0;
    int m_c1;
};

// The points of a curve whose x never decreases that can reach the scale interval [lo, hi]: from
// the last point left of it to the first point right of it.
QPair<int, int> pointsReaching(const QVector<QPointF> &points, double lo, double hi)
{
    const auto byX = [](const QPointF &point, double x) { return point.x() < x; };
    const auto first = std::lower_bound(points.cbegin(), points.cend(), lo, byX);
    const auto last = std::upper_bound(points.cbegin(), points.cend(), hi,
                                       [](double x, const QPointF &point) { return x < point.x(); });
    const int begin = std::max(0, int(first - points.cbegin()) - 1);
    const int end = std::min(points.size(), int(last - points.cbegin()) + 1);
    return {begin, end};
}

} // namespace

WaveformLinesItem::WaveformLinesItem()
{
    setItemAttribute(QwtPlotItem::AutoScale, true);
    setItemAttribute(QwtPlotItem::Legend, false);
    setZ(20); // where Qwt's own curves go
}

WaveformLinesItem::~WaveformLinesItem() = default;

void WaveformLinesItem::setCurves(QVector<Curve> curves)
{
    m_curves = std::move(curves);
    // Bounds of the finite points and whether x never decreases: per curve on the worker
    // threads, then together.
    struct Bounds
    {
        double left = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        double bottom = std::numeric_limits<double>::infinity();
        double top = -std::numeric_limits<double>::infinity();
        void add(double x, double y)
        {
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    };
    QVector<Bounds> perCurve(m_curves.size());
    m_increasing.fill(true, m_curves.size());
    forEachInParallel(bands(m_curves.size(), 32), [&](const QPair<int, int> &range) {
        for (int c = range.first; c < range.second; ++c) {
            double lastX = -std::numeric_limits<double>::infinity();
            bool increasing = true;
            for (const QPointF &point : m_curves.at(c).points) {
                increasing = increasing && std::isfinite(point.x()) && point.x() >= lastX;
                lastX = point.x();
                if (std::isfinite(point.x()) && std::isfinite(point.y()))
                    perCurve[c].add(point.x(), point.y());
            }
            m_increasing[c] = increasing;
        }
    });
    Bounds all;
    for (const Bounds &bounds : qAsConst(perCurve))
        if (bounds.left <= bounds.right) {
            all.add(bounds.left, bounds.bottom);
            all.add(bounds.right, bounds.top);
        }
    // Qwt takes a rectangle of negative width as "no bounds".
    m_bounds = all.left <= all.right ? QRectF(QPointF(all.left, all.bottom), QPointF(all.right, all.top))
                                     : QRectF(1.0, 1.0, -2.0, -2.0);
    itemChanged();
}

QRectF WaveformLinesItem::boundingRect() const
{
    return m_bounds;
}

void WaveformLinesItem::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                             const QRectF &canvasRect) const
{
    if (m_curves.isEmpty() || canvasRect.isEmpty())
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size = (canvasRect.size() * ratio).toSize();
    QImage image = render(xMap, yMap, canvasRect.topLeft(), size, ratio);
    image.setDevicePixelRatio(ratio);
    painter->drawImage(canvasRect.topLeft(), image);
}

QImage WaveformLinesItem::render(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QPointF &origin,
                                 const QSize &size, qreal devicePixelRatio) const
{
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    uchar *const bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();

    QVector<quint32> colours;
    colours.reserve(m_curves.size());
    // Opaque colours only: the item's pixels replace what lies below them.
    for (const Curve &curve : m_curves)
        colours.append(curve.colour.rgb() | 0xFF000000u);
    const auto drawBand = [&](const QPair<int, int> &band, const auto &mapX, const auto &mapY) {
        BandPainter painter(bits, bytesPerLine, height, band.first, band.second);
        // The scale interval of the band, a pixel wider on each side.
        const double a = xMap.invTransform(origin.x() + (band.first - 1) / devicePixelRatio);
        const double b = xMap.invTransform(origin.x() + (band.second + 1) / devicePixelRatio);
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        for (int c = 0; c < m_curves.size(); ++c) {
            const QVector<QPointF> &points = m_curves.at(c).points;
            const auto [begin, end] = m_increasing.at(c) ? pointsReaching(points, lo, hi) : qMakePair(0, points.size());
            const QPointF *point = points.constData();
            const quint32 colour = colours.at(c);
            bool havePrevious = false;
            int px = 0, py = 0;
            for (int i = begin; i < end; ++i) {
                const double sx = point[i].x();
                const double sy = point[i].y();
                if (!std::isfinite(sx) || !std::isfinite(sy)) {
                    havePrevious = false;
                    continue;
                }
                const int x = toPixel(mapX(sx));
                const int y = toPixel(mapY(sy));
                if (havePrevious)
                    painter.segment(px, py, x, y, colour);
                px = x;
                py = y;
                havePrevious = true;
            }
        }
    };
    const bool linear = xMap.transformation() == nullptr && yMap.transformation() == nullptr;
    forEachInParallel(bands(width, 64), [&](const QPair<int, int> &band) {
        if (linear)
            drawBand(band, LinearAxisMapper(xMap, origin.x(), devicePixelRatio),
                     LinearAxisMapper(yMap, origin.y(), devicePixelRatio));
        else
            drawBand(band, AxisMapper(xMap, origin.x(), devicePixelRatio), AxisMapper(yMap, origin.y(), devicePixelRatio));
    });
    return image;
}
