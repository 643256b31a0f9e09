#pragma once
// The key of a plot with few curves: a box in the canvas's upper right corner with a short line in
// each curve's colour and its title, so the operator can tell which curve is which. Hidden with
// more than MaxEntries curves (a whole event of many boards), where a key could not be read; then
// it costs nothing to draw.

#include <qwt_plot_item.h>

#include <QColor>
#include <QString>
#include <QVector>

class WaveformKeyItem : public QwtPlotItem
{
public:
    static constexpr int Rtti = QwtPlotItem::Rtti_PlotUserItem + 0x2C2;
    static constexpr int MaxEntries = 16;

    struct Entry
    {
        QString title;
        QColor colour;
    };

    WaveformKeyItem();

    // Keeps the entries when there are at most MaxEntries of them, none otherwise.
    void setEntries(QVector<Entry> entries);
    const QVector<Entry> &entries() const { return m_entries; }

    int rtti() const override { return Rtti; }
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect) const override;

private:
    QVector<Entry> m_entries;
};
