/*
 * Draws many curves at once into an image of the canvas and puts that image on the plot. draw
 * works out the size in device pixels and calls render, which runs three parallel passes: points
 * to pixel coordinates, segments into a buffer stored column by column, and that buffer into the
 * rows of the image. Each pass splits its work into ranges that write to separate memory, and must
 * end before the next one starts. The coordinate and column buffers are members reused between
 * calls, so one item must not be rendered from two threads at once.
 */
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

// Mapped coordinates are clamped to pixelLimit on either side, so no real point can have this
// value.
constexpr int gap = std::numeric_limits<int>::min(); // a point that breaks its curve
// Mapped coordinates are kept well inside int so that segment arithmetic cannot overflow.
constexpr double pixelLimit = double(1 << 24);

// Rounds to the nearest pixel, halves upwards, on both sides of zero. For -2.3 the shifted sum is
// 16777214.2, which truncates to 16777214 and gives -2. A plain cast of -2.3 + 0.5 would give -1.
inline int toPixel(double device)
{
    device = std::clamp(device, -pixelLimit, pixelLimit);
    // Truncation of a positive value is floor; shift up, round, shift back.
    return int(device + pixelLimit + 0.5) - int(pixelLimit);
}

// One axis: scale value -> device pixel. Linear maps take the affine fast path.
class AxisMapper
{
public:
    AxisMapper(const QwtScaleMap &map, double origin, qreal ratio) : m_map(map), m_origin(origin), m_ratio(ratio)
    {
        // Without a transformation the map is a straight line, so its values at 0 and 1 define it.
        // If they are 10 and 12, with origin 10 and ratio 2, the scale is 4 and the offset 0, and
        // value 3 lands on pixel 12.
        m_linear = map.transformation() == nullptr;
        if (m_linear) {
            const double t0 = map.transform(0.0);
            m_scale = (map.transform(1.0) - t0) * ratio;
            m_offset = (t0 - origin) * ratio;
        }
    }
    double operator()(double value) const
    {
        return m_linear ? value * m_scale + m_offset : (m_map.transform(value) - m_origin) * m_ratio;
    }

private:
    // Held by reference, so the map has to outlive the mapper.
    const QwtScaleMap &m_map;
    double m_origin;
    qreal m_ratio;
    bool m_linear;
    double m_scale = 0;
    double m_offset = 0;
};

struct Layout
{
    // Holds one entry more than there are curves, so curve c takes the points from offsets[c] up
    // to, but not including, offsets[c + 1].
    QVector<int> offsets;        // first point of each curve in the mapped arrays
    QVector<bool> increasing;    // x never decreases and no gap: segments can be found by search
    QVector<quint32> colours;
};

// Even bands of `count` items, at most one per worker thread.
QVector<QPair<int, int>> bands(int count, int minimumPerBand)
{
    const int threads = std::max(1, QThread::idealThreadCount());
    // 100 items with a minimum of 32 give three bands, 0-33, 33-66 and 66-100, if there are that
    // many threads. The end of one band is the start of the next, so no item is missed or done
    // twice. A count of 0 gives one empty band.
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
    // Because the call blocks, f and whatever it captures by reference stay alive while the
    // workers use them.
    QtConcurrent::blockingMap(ranges, [&f](QPair<int, int> &range) { f(range); });
}

// Paints only the columns from c0 up to, but not including, c1. Several painters can therefore
// share one buffer without a lock, as long as their ranges don't overlap.
class BandPainter
{
public:
    BandPainter(quint32 *columns, int height, int c0, int c1) : m_columns(columns), m_height(height), m_c0(c0), m_c1(c1) {}

    void segment(int x0, int y0, int x1, int y1, quint32 colour)
    {
        // The column loop runs from left to right, so the end points are put in that order first.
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
        // Column x0 + k holds the part of the segment between its two pixel boundaries.
        const qint64 dy = qint64(y1) - y0;
        const int first = std::max(x0, m_c0) - x0;
        const int last = std::min(x1, m_c1 - 1) - x0;
        // This is the value that the column before would have ended on, so a segment cut by a band
        // edge looks the same as one drawn whole. From (0, 0) to (2, 10) the columns cover rows
        // 0-2, 2-7 and 7-10, and neighbours share a row, so steep lines have no holes.
        int from = first == 0 ? y0 : int(y0 + dy * (2 * first - 1) / (2 * dx));
        for (int k = first; k <= last; ++k) {
            const int to = k == dx ? y1 : int(y0 + dy * (2 * k + 1) / (2 * dx));
            span(x0 + k, from, to, colour);
            from = to;
        }
    }

private:
    // Fills rows a to b of one column, both ends included and in either order, after clipping them
    // to the image height. A column is contiguous in memory, which makes a tall span a single
    // fill.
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
        quint32 *column = m_columns + qsizetype(x) * m_height;
        std::fill(column + a, column + b + 1, colour);
    }

    quint32 *m_columns;
    int m_height;
    int m_c0;
    int m_c1;
};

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
    // The limits start inverted, so without a finite point left stays above right and the item
    // reports no bounds. A single finite point gives a rectangle of zero size, which still counts
    // as bounds.
    double left = std::numeric_limits<double>::infinity(), right = -left, bottom = left, top = -left;
    for (const Curve &curve : qAsConst(m_curves))
        for (const QPointF &point : curve.points) {
            // One infinite or NaN coordinate would spoil the autoscaled range, so such points are
            // left out here. render turns them into gaps.
            if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
                continue;
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            bottom = std::min(bottom, point.y());
            top = std::max(top, point.y());
        }
    // Qwt takes a rectangle of negative width as "no bounds".
    m_bounds = left <= right ? QRectF(QPointF(left, bottom), QPointF(right, top)) : QRectF(1.0, 1.0, -2.0, -2.0);
    // Tells the plot about the change, and has to follow the new bounds because autoscaling reads
    // them.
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
    // The image is rendered in device pixels to stay sharp on scaled screens: a 400 x 300 canvas
    // at ratio 2 gives 800 x 600 pixels. Setting the same ratio on the image makes it cover the
    // canvas at its original size.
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
    // The pixels start uninitialised, which is fine because copyRows writes every one of them.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);

    Layout layout;
    int total = 0;
    for (const Curve &curve : m_curves) {
        layout.offsets.append(total);
        total += curve.points.size();
        // Opaque colours only: the item's pixels replace what lies below them.
        layout.colours.append(curve.colour.rgb() | 0xFF000000u);
    }
    layout.offsets.append(total);
    // The vectors get their full size before the workers start, so the workers only write elements
    // and don't move the storage. QVector<bool> keeps a whole byte per element, so curves handled
    // by different threads don't disturb each other.
    layout.increasing.resize(m_curves.size());
    m_xs.resize(size_t(total));
    m_ys.resize(size_t(total));

    const AxisMapper mapX(xMap, origin.x(), devicePixelRatio);
    const AxisMapper mapY(yMap, origin.y(), devicePixelRatio);
    const auto mapCurves = [&](const QPair<int, int> &range) {
        for (int c = range.first; c < range.second; ++c) {
            const QVector<QPointF> &points = m_curves.at(c).points;
            int *xs = m_xs.data() + layout.offsets.at(c);
            int *ys = m_ys.data() + layout.offsets.at(c);
            bool increasing = true;
            for (int i = 0; i < points.size(); ++i) {
                const QPointF &point = points.at(i);
                if (!std::isfinite(point.x()) || !std::isfinite(point.y())) {
                    xs[i] = ys[i] = gap;
                    // The gap value is below all pixel values and would break the order that the
                    // binary search needs, so a curve with a gap is scanned in full.
                    increasing = false;
                    continue;
                }
                xs[i] = toPixel(mapX(point.x()));
                ys[i] = toPixel(mapY(point.y()));
                if (i > 0 && xs[i] < xs[i - 1])
                    increasing = false;
            }
            layout.increasing[c] = increasing;
        }
    };
    forEachInParallel(bands(m_curves.size(), 32), mapCurves);

    m_columns.resize(size_t(width) * size_t(height));
    const auto drawBand = [&](const QPair<int, int> &band) {
        // The buffer still holds the last picture, so each band clears its own columns to
        // transparent.
        std::fill(m_columns.begin() + qsizetype(band.first) * height, m_columns.begin() + qsizetype(band.second) * height,
                  0u);
        BandPainter painter(m_columns.data(), height, band.first, band.second);
        // Curves are drawn in list order in all bands, so where two cross, the later one is on top
        // across the whole image.
        for (int c = 0; c < m_curves.size(); ++c) {
            const int begin = layout.offsets.at(c);
            const int end = layout.offsets.at(c + 1);
            const int *xs = m_xs.data();
            const int *ys = m_ys.data();
            // Segment i joins the points i - 1 and i.
            int i = begin + 1;
            if (layout.increasing.at(c)) {
                // The first segment that can reach the band starts at the last point left of it.
                const int *first = std::lower_bound(xs + begin, xs + end, band.first);
                // With x values 0, 10, 20, 30 and a band starting at 15 the search finds 20, and
                // drawing starts with the segment from 10 to 20. If the curve's first point is
                // already inside the band, the first segment is used. If all points lie left of
                // the band, the loop doesn't run.
                i = std::max(begin + 1, int(first - xs));
            }
            for (; i < end; ++i) {
                // A gap removes the segments on both sides of it, so the curve is interrupted
                // instead of bridged.
                if (xs[i - 1] == gap || xs[i] == gap)
                    continue;
                // x never decreases in such a curve, so no later segment can come back into the
                // band.
                if (layout.increasing.at(c) && xs[i - 1] >= band.second)
                    break;
                painter.segment(xs[i - 1], ys[i - 1], xs[i], ys[i], layout.colours.at(c));
            }
        }
    };
    forEachInParallel(bands(width, 64), drawBand);

    // Column order to the image's rows, in tiles that stay in the cache.
    uchar *const bits = image.bits();
    // The workers write through the pointer taken above. bits() may detach the image, so it is
    // called once, before they start.
    const qsizetype bytesPerLine = image.bytesPerLine();
    const auto copyRows = [&](const QPair<int, int> &rows) {
        constexpr int tile = 32;
        for (int y0 = rows.first; y0 < rows.second; y0 += tile) {
            const int y1 = std::min(y0 + tile, rows.second);
            for (int x0 = 0; x0 < width; x0 += tile) {
                const int x1 = std::min(x0 + tile, width);
                for (int y = y0; y < y1; ++y) {
                    auto *line = reinterpret_cast<quint32 *>(bits + y * bytesPerLine);
                    // Pixel (x, y) is at x * height + y in the column buffer: with a height of
                    // 600, pixel (3, 7) comes from element 1807.
                    for (int x = x0; x < x1; ++x)
                        line[x] = m_columns[size_t(x) * size_t(height) + size_t(y)];
                }
            }
        }
    };
    forEachInParallel(bands(height, 32), copyRows);
    return image;
}
