#pragma once
// The run's stop conditions (a time limit in seconds, an event-count limit) as the operator edits
// them, and the progress of the running run as the run-logic controller reports it. An edit goes
// out as runLogicConfigChanged; setRunLogicConfig and the status never emit it.

#include <lib-common/TriggerBlocks.h>
#include <qem-daq/rc/RunLogicMultiStatus.h>

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class HeldValueSpinBox;
#include <qem-daq/rc/RunLogicController.h>

class RunLogicWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RunLogicWidget(QWidget *parent = nullptr);
    ~RunLogicWidget() override;

    const RunLogicConfig &runLogicConfig() const { return m_config; }
    const RunLogicMultiStatus &runLogicStatus() const { return m_status; }
    RunLogicController *controller() const { return m_controller; }

    QCheckBox *timeLimitCheckBox() const { return m_timeEn; }
    HeldValueSpinBox *timeLimitSpinBox() const { return m_time; }
    QCheckBox *countLimitCheckBox() const { return m_countEn; }
    HeldValueSpinBox *countLimitSpinBox() const { return m_count; }
    QString progressText() const;

    // Progress text of one limit, e.g. "12 / 60 s"; "off" when the limit does not count.
    static QString limitText(const RunLogicStatus &status, const QString &unit);

public slots:
    void setController(RunLogicController *controller);
    void setRunLogicConfig(const RunLogicConfig &config);
    void setRunLogicStatus(const RunLogicMultiStatus &status);

signals:
    void runLogicConfigChanged(const RunLogicConfig &config) const;

private:
    void updateControls();
    void updateProgress();
    void edited();

    RunLogicConfig m_config;
    RunLogicMultiStatus m_status;
    QPointer<RunLogicController> m_controller;
    QMetaObject::Connection m_statusConnection;
    QCheckBox *m_timeEn;
    HeldValueSpinBox *m_time;
    QCheckBox *m_countEn;
    HeldValueSpinBox *m_count;
    QProgressBar *m_timeProgress;
    QProgressBar *m_countProgress;
};
