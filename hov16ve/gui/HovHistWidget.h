#pragma once
// One histogram of the current board as a curve: the logarithmic interval/width histogram (log
// axes), which can also sum its counts between the log-integral markers, or the rate-versus-time
// plot histogram (linear axes).

#include "HovDevHists.h"
#include "HovLogIntegralConfig.h"

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/gui/plots/WaveformPlot.h>

#include <qwt_scale_div.h>

#include <QPair>
#include <QVector>

#include <optional>

// Counts of the points with y >= 1 per interval between the markers (ns; the histogram's x is in
// us): markers.size() + 1 sums, a point belonging to the first marker greater than its x.
QVector<quint64> hovLogIntegralSums(const HovHistData &hist, const QVector<qint32> &markers);

// The x span of the bins that hold counts (y >= 1), widened by a factor 1.5 each way so that the
// outer bins do not sit on the frame, and out to the decades around it when fewer than two decades
// lie inside; none when no bin holds a count.
std::optional<QPair<double, double>> hovCountedXRange(const HovHistData &hist);

// Decades between major ticks on a logarithmic axis of `decades` across `pixels`: one while labels
// `label` px wide fit side by side at every decade, else as many as they need.
int hovLogTickStep(double decades, int pixels, int label);

// The ticks of a logarithmic axis over `from` to `to`: a labelled one every `step` decades (at the
// multiples of `step`), the other decades and, at a step of one, their multiples 2 to 9 between.
QwtScaleDiv hovLogScaleDiv(double from, double to, int step);

class HovHistWidget : public WaveformPlot
{
    Q_OBJECT

public:
    HovHistWidget(int histId, bool log, QWidget *parent = nullptr);
    ~HovHistWidget() override;

    void setTitleName(const QString &name);
    void setXAxisTitle(const QString &title);
    void setYAxisTitle(const QString &title);

    int getHistId() const { return histId; }
    const QVector<quint64> &getLogIntSums() const { return logIntSums; }
    bool isLogIntEnabled() const { return logIntEnabled; }
    const QVector<qint32> &getLogIntMarkers() const { return logIntMarkers; }

public slots:
    void updateHistogram(const HovHistData &h);
    void setLogIntConfig(const HovLogIntegralConfig &cfg);
    void setDeviceConfig(const ConfigKey &key, const ModularDeviceConfig &newConfig);

protected:
    // A logarithmic axis labels every decade that fits across the plot.
    void resizeEvent(QResizeEvent *event) override;

private:
    // The logarithmic x axis over `from` to `to`, a major tick at every decade or every n-th.
    void scaleLogAxis(double from, double to);

    int logTickStep = 0; // decades between the x axis' major ticks, as last set
    int histId;
    bool logAxes;
    ModularDeviceConfig deviceConfig;
    bool logIntEnabled = false;
    QVector<qint32> logIntMarkers;
    QVector<quint64> logIntSums;
};
