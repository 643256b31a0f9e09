/*
 * Sets up a plot's canvas and grid, and adds or removes its legend on request.
 */
#include "QxwPlot.h"

#include <qwt_legend.h>
#include <qwt_plot_grid.h>

#include <QPen>

QxwPlot::QxwPlot(QWidget *parent) : QwtPlot(parent), m_grid(new QwtPlotGrid)
{
    setCanvasBackground(Qt::white);
    m_grid->setMajorPen(QPen(QColor(0xD0, 0xD0, 0xD0), 0, Qt::DotLine));
    m_grid->attach(this);
}

QxwPlot::~QxwPlot() = default;

void QxwPlot::enableLegend(bool enabled)
{
    if (enabled == isLegendEnabled())
        return;
    // The plot owns the legend; inserting null removes it.
    insertLegend(enabled ? new QwtLegend : nullptr, QwtPlot::BottomLegend);
}
