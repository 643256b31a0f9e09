#pragma once
// A Qwt plot with the house defaults: white canvas, a light grid, and a legend that can be
// switched on and off.

#include <qwt_plot.h>

class QwtPlotGrid;

class QxwPlot : public QwtPlot
{
    Q_OBJECT

public:
    explicit QxwPlot(QWidget *parent = nullptr);
    ~QxwPlot() override;

    void enableLegend(bool enabled);
    bool isLegendEnabled() const { return legend() != nullptr; }

private:
    QwtPlotGrid *m_grid;
};
