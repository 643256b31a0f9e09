#pragma once
// The spill settings of the trigger/readout controllers and the spill status of a board: the cycle
// and its phases (source, cycle period, pre-spill, spill, start and end delays, the shortest spill
// that counts, the spill time-out) and the count, phase, spill time and last-spill time reported.
// Edits go out as spillCfgChanged; setSpillCfg never emits it.

#include <lib-common/PhysicalTriggerStatus.h>
#include <lib-common/TriggerBlocks.h>

#include <QGroupBox>

#include <optional>

class QComboBox;
class QLabel;
class HeldValueSpinBox;

class SpillControlWidget : public QGroupBox
{
    Q_OBJECT

public:
    explicit SpillControlWidget(QWidget *parent = nullptr);
    ~SpillControlWidget() override;

    const SpillConfig &spillConfig() const { return m_config; }
    const std::optional<SpillStatus> &spillStatus() const { return m_status; }

public slots:
    void setSpillCfg(const SpillConfig &config);
    // The status of the board that reported last; empty shows dashes.
    void setSpillStatus(const std::optional<SpillStatus> &status);

signals:
    void spillCfgChanged(const SpillConfig &config) const;

private:
    HeldValueSpinBox *addValue(const QString &name, quint32 SpillConfig::*member);
    void showConfig();
    void showStatus();
    static QString phaseText(quint8 phase);

    SpillConfig m_config;
    std::optional<SpillStatus> m_status;
    QComboBox *m_source;
    QList<QPair<HeldValueSpinBox *, quint32 SpillConfig::*>> m_values;
    QLabel *m_count;
    QLabel *m_phase;
    QLabel *m_time;
    QLabel *m_last;
};
