#pragma once
// The RC trigger of the trigger/readout controllers: on or off, periodic or random, its rate in
// spill and out of spill and its rate limit (Hz). The run enable of the block is the run's, not the
// operator's: it is kept as received. Edits go out as rcTrigCfgChanged; setRcTrigCfg never emits it.

#include <lib-common/TriggerBlocks.h>

#include <QWidget>

class QCheckBox;
class QComboBox;
class HeldValueDoubleSpinBox;

class RcTrigControlWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RcTrigControlWidget(QWidget *parent = nullptr);
    ~RcTrigControlWidget() override;

    const RcTrigConfig &rcTrigConfig() const { return m_config; }

public slots:
    void setRcTrigCfg(const RcTrigConfig &config);

signals:
    void rcTrigCfgChanged(const RcTrigConfig &config) const;

private:
    HeldValueDoubleSpinBox *addRate(const QString &name, double RcTrigConfig::*member);
    void showConfig();

    RcTrigConfig m_config;
    QCheckBox *m_enabled;
    QComboBox *m_mode;
    QList<QPair<HeldValueDoubleSpinBox *, double RcTrigConfig::*>> m_rates;
};
