/*
 * Edits the time and event limits of a run and shows how far each has progressed. Configuration
 * and status are separate paths: setRunLogicConfig() fills the controls and edited() sends changes
 * back, while the status comes from the attached controller or a direct setRunLogicStatus() call
 * and changes just the two bars.
 */
#include "RunLogicWidget.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <lib-common/RecursiveWidgetSignalBlocker.h>
#include <qem-daq/rc/RunLogicController.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QProgressBar>

#include <limits>

namespace {

int progressPercent(const RunLogicStatus &status)
{
    // A limit of 0 would divide by zero, so it shows as no progress.
    if (!status.enabled || status.limit == 0)
        return 0;
    // The division rounds down, so 119 of 120 gives 99 and the bar is full once the limit is
    // reached; 150 of 120 would give 125 and is capped at 100.
    return int(qMin<quint64>(100, status.value * 100 / status.limit));
}

} // namespace

RunLogicWidget::RunLogicWidget(QWidget *parent)
    : QWidget(parent), m_timeEn(new QCheckBox(tr("Time limit"), this)), m_time(new HeldValueSpinBox(this)),
      m_countEn(new QCheckBox(tr("Event limit"), this)), m_count(new HeldValueSpinBox(this)),
      m_timeProgress(new QProgressBar(this)), m_countProgress(new QProgressBar(this))
{
    m_time->setRange(0, std::numeric_limits<int>::max());
    m_time->setSuffix(tr(" s"));
    m_count->setRange(0, std::numeric_limits<int>::max());
    m_count->setGroupSeparatorShown(true);
    for (QProgressBar *bar : {m_timeProgress, m_countProgress}) {
        bar->setRange(0, 100);
        bar->setTextVisible(true);
    }
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_timeEn, 0, 0);
    grid->addWidget(m_time, 0, 1);
    grid->addWidget(m_timeProgress, 0, 2);
    grid->addWidget(m_countEn, 1, 0);
    grid->addWidget(m_count, 1, 1);
    grid->addWidget(m_countProgress, 1, 2);
    grid->setColumnStretch(2, 1);

    connect(m_timeEn, &QCheckBox::toggled, this, &RunLogicWidget::edited);
    connect(m_countEn, &QCheckBox::toggled, this, &RunLogicWidget::edited);
    connect(m_time, qOverload<int>(&QSpinBox::valueChanged), this, &RunLogicWidget::edited);
    connect(m_count, qOverload<int>(&QSpinBox::valueChanged), this, &RunLogicWidget::edited);
    updateControls();
    updateProgress();
    EditorWheelGuard::guardAll(this);
}

RunLogicWidget::~RunLogicWidget() = default;

void RunLogicWidget::setController(RunLogicController *controller)
{
    // The previous controller is detached first, otherwise its status changes would keep arriving
    // beside those of the new one. With a null controller the last status stays on display.
    disconnect(m_statusConnection);
    m_controller = controller;
    if (!controller)
        return;
    m_statusConnection = connect(controller, &RunLogicController::runLogicStatusChanged, this,
                                 &RunLogicWidget::setRunLogicStatus);
    // The signal reports later changes, so the current status is fetched once to fill the bars at
    // once.
    setRunLogicStatus(controller->status());
}

void RunLogicWidget::setRunLogicConfig(const RunLogicConfig &config)
{
    if (config == m_config)
        return;
    m_config = config;
    updateControls();
}

void RunLogicWidget::setRunLogicStatus(const RunLogicMultiStatus &status)
{
    m_status = status;
    updateProgress();
}

QString RunLogicWidget::limitText(const RunLogicStatus &status, const QString &unit)
{
    if (!status.enabled)
        return tr("off");
    // The unit brings its own leading space, giving "30 / 120 s" for time and "30 / 120" for
    // events.
    return QStringLiteral("%1 / %2%3").arg(status.value).arg(status.limit).arg(unit);
}

QString RunLogicWidget::progressText() const
{
    return QStringLiteral("%1; %2").arg(m_timeProgress->format(), m_countProgress->format());
}

void RunLogicWidget::updateControls()
{
    // Unblocked, the first setChecked() could make edited() store a mix of new and old control
    // values. As edited() does not run here, the number fields are enabled or disabled explicitly
    // below.
    const RecursiveWidgetSignalBlocker blocker(this);
    m_timeEn->setChecked(m_config.timeLimitEn != 0);
    m_time->showHeld(m_config.timeLimit);
    m_time->setEnabled(m_config.timeLimitEn != 0);
    m_countEn->setChecked(m_config.countLimitEn != 0);
    m_count->showHeld(m_config.countLimit);
    m_count->setEnabled(m_config.countLimitEn != 0);
}

void RunLogicWidget::updateProgress()
{
    // The value is set to 0 even for a limit that is off, because a progress bar without a value
    // shows no text and "off" would not appear.
    m_timeProgress->setValue(progressPercent(m_status.time));
    m_timeProgress->setFormat(limitText(m_status.time, tr(" s")));
    m_countProgress->setValue(progressPercent(m_status.count));
    m_countProgress->setFormat(limitText(m_status.count, QString()));
}

void RunLogicWidget::edited()
{
    RunLogicConfig config = m_config;
    config.timeLimitEn = m_timeEn->isChecked() ? 1 : 0;
    // The number is kept while its limit is switched off, so ticking the box again brings back the
    // same limit.
    config.timeLimit = quint32(m_time->heldValue());
    config.countLimitEn = m_countEn->isChecked() ? 1 : 0;
    config.countLimit = quint32(m_count->heldValue());
    m_time->setEnabled(m_timeEn->isChecked());
    m_count->setEnabled(m_countEn->isChecked());
    if (config == m_config)
        return;
    // Stored before the signal goes out, so a receiver that hands the same configuration back is
    // stopped by the comparison in setRunLogicConfig().
    m_config = config;
    emit runLogicConfigChanged(m_config);
}
