/*
 * Paints a boxed list of colour swatches and titles over the plot, measured afresh from the
 * painter's font and the canvas at each draw. The entries fill a column from top to bottom before
 * the next column starts.
 */
#include "WaveformKeyItem.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

WaveformKeyItem::WaveformKeyItem() : QwtPlotItem(QwtText(QStringLiteral("key")))
{
    setZ(100); // above the curves and markers
    // The key has no data of its own, so it must not influence the axis ranges.
    setItemAttribute(QwtPlotItem::AutoScale, false);
    setItemAttribute(QwtPlotItem::Legend, false);
}

void WaveformKeyItem::setEntries(QVector<Entry> entries)
{
    if (entries.size() > MaxEntries)
        entries.clear();
    m_entries = std::move(entries);
}

void WaveformKeyItem::draw(QPainter *painter, const QwtScaleMap &, const QwtScaleMap &, const QRectF &canvasRect) const
{
    if (m_entries.isEmpty())
        return;
    const QFontMetrics metrics(painter->font());
    const int lineHeight = metrics.height() + 2;
    const int swatch = 18;
    const int margin = 6;
    int titleWidth = 0;
    for (const Entry &entry : m_entries)
        titleWidth = std::max(titleWidth, metrics.horizontalAdvance(entry.title));
    // As many rows as the canvas holds; more entries go to further columns.
    const int rows = std::max(1, std::min(int(m_entries.size()), int(canvasRect.height() - 2 * margin) / lineHeight));
    // Rounds up: a canvas 100 high with lines of 16 holds (100 - 12) / 16 = 5 rows, so 12 entries
    // take (12 + 4) / 5 = 3 columns.
    const int columns = (int(m_entries.size()) + rows - 1) / rows;
    const int columnWidth = swatch + 4 + titleWidth + margin;
    // The box ends one margin short of the canvas's right edge and grows leftwards with the
    // columns.
    const QRectF box(canvasRect.right() - margin - columns * columnWidth - margin, canvasRect.top() + margin,
                     columns * columnWidth + margin, rows * lineHeight + margin);
    painter->save();
    painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 1.0));
    painter->setBrush(QColor(255, 255, 255, 220));
    painter->drawRect(box);
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        // With 5 rows, entry 7 lands in column 1, row 2, both counted from zero.
        const qreal x = box.left() + margin + (i / rows) * columnWidth;
        const qreal y = box.top() + margin / 2 + (i % rows) * lineHeight;
        const qreal middle = y + lineHeight / 2.0;
        painter->setPen(QPen(entry.colour, 2.0));
        painter->drawLine(QPointF(x, middle), QPointF(x + swatch, middle));
        painter->setPen(Qt::black);
        painter->drawText(QRectF(x + swatch + 4, y, titleWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          entry.title);
    }
    painter->restore();
}
