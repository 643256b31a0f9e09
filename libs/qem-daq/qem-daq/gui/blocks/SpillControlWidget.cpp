/*
 * Builds a form that edits a spill configuration and shows the latest spill status below it. Each
 * spin box is paired with the config field it edits, so one helper wires the edit path from box to
 * field to signal, and showConfig walks the same pairs to go the other way. Status takes a
 * separate path and leaves the configuration untouched.
 */
#include "SpillControlWidget.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/reserveWidth.h>

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include <limits>

SpillControlWidget::SpillControlWidget(QWidget *parent) : QGroupBox(tr("Spill"), parent)
{
    auto *form = new QFormLayout(this);
    m_source = new QComboBox(this);
    m_source->setObjectName(QStringLiteral("comboBoxSource"));
    m_source->addItems({tr("Accelerator"), tr("Internal")});
    form->addRow(tr("Source"), m_source);
    // Connected after the items are added: filling the empty box moves its index from -1 to 0,
    // which would otherwise count as an edit during construction.
    connect(m_source, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_config.auxFlag = quint8(index == 1 ? 1 : 0);
        emit spillCfgChanged(m_config);
    });
    form->addRow(tr("Cycle, ms"), addValue(QStringLiteral("spinBoxCycle"), &SpillConfig::auxValue7));
    form->addRow(tr("Pre-spill, ms"), addValue(QStringLiteral("spinBoxPreSpill"), &SpillConfig::auxValue5));
    form->addRow(tr("Spill, ms"), addValue(QStringLiteral("spinBoxSpill"), &SpillConfig::auxValue3));
    form->addRow(tr("Start delay, ms"), addValue(QStringLiteral("spinBoxStartDelay"), &SpillConfig::auxValue1));
    form->addRow(tr("End delay, ms"), addValue(QStringLiteral("spinBoxEndDelay"), &SpillConfig::auxValue2));
    form->addRow(tr("Shortest spill, ms"), addValue(QStringLiteral("spinBoxMinSpill"), &SpillConfig::auxValue4));
    form->addRow(tr("Spill time-out, s"), addValue(QStringLiteral("spinBoxTimeout"), &SpillConfig::auxValue6));
    m_count = new QLabel(this);
    m_phase = new QLabel(this);
    m_time = new QLabel(this);
    m_last = new QLabel(this);
    form->addRow(tr("Spills"), m_count);
    form->addRow(tr("Phase"), m_phase);
    form->addRow(tr("Spill time"), m_time);
    form->addRow(tr("Last spill (TAI)"), m_last);
    // The live values change during a run; the column they sit in does not.
    const quint32 most = std::numeric_limits<quint32>::max();
    reserveWidth(m_count, {QStringLiteral("%L1").arg(most)});
    QStringList phases;
    // The counter is a quint8, so the loop ends only while PhaseMask is below 255.
    for (quint8 phase = 0; phase <= SpillStatus::PhaseMask; ++phase)
        phases << phaseText(phase);
    reserveWidth(m_phase, phases);
    reserveWidth(m_time, {QStringLiteral("%L1 ms").arg(most)});
    reserveWidth(m_last, {TaiTime::fromTimeCode(std::numeric_limits<quint64>::max()).toString()});
    showConfig();
    showStatus();
    // Comes last because guardAll reaches only the editors that exist when it runs.
    EditorWheelGuard::guardAll(this);
}

SpillControlWidget::~SpillControlWidget() = default;

HeldValueSpinBox *SpillControlWidget::addValue(const QString &name, quint32 SpillConfig::*member)
{
    auto *box = new HeldValueSpinBox(this);
    box->setObjectName(name);
    // The box counts in int, so 2147483647 is the largest value that can be entered although the
    // field is a quint32.
    box->setRange(0, std::numeric_limits<int>::max());
    box->setGroupSeparatorShown(true);
    m_values.append({box, member});
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this, member](int value) {
        m_config.*member = quint32(value);
        emit spillCfgChanged(m_config);
    });
    return box;
}

void SpillControlWidget::setSpillCfg(const SpillConfig &config)
{
    m_config = config;
    showConfig();
}

void SpillControlWidget::setSpillStatus(const std::optional<SpillStatus> &status)
{
    m_status = status;
    showStatus();
}

void SpillControlWidget::showConfig()
{
    // Without the blocker the handlers would treat the new values as edits: an auxFlag of 2
    // selects index 1, and the handler would write it back as 1 and emit.
    RecursiveWidgetSignalBlocker blocker(this);
    m_source->setCurrentIndex(m_config.auxFlag ? 1 : 0);
    for (const auto &value : qAsConst(m_values))
        value.first->showHeld(m_config.*(value.second));
}

void SpillControlWidget::showStatus()
{
    if (!m_status) {
        for (QLabel *label : {m_count, m_phase, m_time, m_last})
            label->setText(QStringLiteral("-"));
        return;
    }
    m_count->setText(QStringLiteral("%L1").arg(m_status->count));
    m_phase->setText(phaseText(m_status->phase()));
    m_time->setText(QStringLiteral("%L1 ms").arg(m_status->curSpillTimeMs));
    // A zero time code shows a dash here, while the other three labels still show the reported
    // values.
    m_last->setText(m_status->lastSpillTaiCode ? m_status->lastSpillTai().toString() : QStringLiteral("-"));
}

QString SpillControlWidget::phaseText(quint8 phase)
{
    return QStringLiteral("%1 (%2)").arg(SpillStatus::phaseName(phase)).arg(phase);
}
