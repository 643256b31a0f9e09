/*
 * Builds a small form of editors and binds each to one field of the config the widget owns. An
 * edit runs its slot, which stores the value in config and then emits the whole block, so a
 * listener gets all four settings whichever one moved. The two time labels are worked out from
 * config and not from the boxes, so code that writes config directly has to call updateTimeLabels
 * itself.
 */
#include "CalibrationTriggerWidget.h"

#include <qem-daq/gui/common/hrTime.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <limits>

namespace {

HeldValueSpinBox *spinBox(QWidget *parent, const QString &name, int minimum, int maximum)
{
    auto *box = new HeldValueSpinBox(parent);
    box->setObjectName(name);
    box->setGroupSeparatorShown(true);
    box->setRange(minimum, maximum);
    return box;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

CalibrationTriggerWidget::CalibrationTriggerWidget(QWidget *parent)
    : QGroupBox(parent), config(std::make_unique<CalibrationTriggerConfig>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CalibrationTriggerWidget"));
    resize(206, 164);
    setTitle(tr("Calibration trigger"));
    auto *formLayout = new QFormLayout(this);
    formLayout->setObjectName(QStringLiteral("formLayout"));

    checkBoxEn = new QCheckBox(this);
    checkBoxEn->setObjectName(QStringLiteral("checkBoxEn"));
    formLayout->addRow(label(this, QStringLiteral("labelEnabled"), tr("Enabled")), checkBoxEn);

    // The range is set before connectSlotsByName runs, so a value the box takes on from it reaches
    // no slot and leaves config as constructed. The shortest period, 125 ticks, is 125 * 8 = 1000
    // ns.
    spinBoxPeriod = spinBox(this, QStringLiteral("spinBoxPeriod"), 125, std::numeric_limits<int>::max());
    labelPeriodUs = label(this, QStringLiteral("labelPeriodUs"), QStringLiteral("-"));
    auto *period = new QHBoxLayout;
    period->setObjectName(QStringLiteral("horizontalLayout_26"));
    period->addWidget(spinBoxPeriod);
    period->addWidget(labelPeriodUs);
    formLayout->addRow(label(this, QStringLiteral("labelPeriod"), tr("Period")), period);

    // 65535 is the largest value a quint16 holds, so the cast in the count slot loses nothing.
    spinBoxCount = spinBox(this, QStringLiteral("spinBoxCount"), 0, 65535);
    formLayout->addRow(label(this, QStringLiteral("labelCount"), tr("Count")), spinBoxCount);

    spinBoxOffset = spinBox(this, QStringLiteral("spinBoxOffset"), 0, std::numeric_limits<int>::max());
    labelOffsetUs = label(this, QStringLiteral("labelOffsetUs"), QStringLiteral("-"));
    auto *offset = new QHBoxLayout;
    offset->setObjectName(QStringLiteral("horizontalLayout"));
    offset->addWidget(spinBoxOffset);
    offset->addWidget(labelOffsetUs);
    formLayout->addRow(label(this, QStringLiteral("labelOffset"), tr("Offset")), offset);

    // Pairs slots such as on_spinBoxCount_valueChanged with the children by object name, so it has
    // to come after they are made and named; a child renamed here loses its slot.
    QMetaObject::connectSlotsByName(this);
    EditorWheelGuard::guardAll(this);
}

CalibrationTriggerWidget::~CalibrationTriggerWidget() = default;

void CalibrationTriggerWidget::on_checkBoxEn_toggled(bool en)
{
    config->enabled = en;
    emit cfgUpdated(*config);
}

void CalibrationTriggerWidget::on_spinBoxPeriod_valueChanged(int p)
{
    config->period = quint32(p);
    emit cfgUpdated(*config);
    updateTimeLabels();
}

void CalibrationTriggerWidget::on_spinBoxCount_valueChanged(int count)
{
    config->count = quint16(count);
    emit cfgUpdated(*config);
}

void CalibrationTriggerWidget::on_spinBoxOffset_valueChanged(int o)
{
    config->offset = quint32(o);
    emit cfgUpdated(*config);
    updateTimeLabels();
}

void CalibrationTriggerWidget::updateTimeLabels() const
{
    // Periods of 2^29 ticks and more are more than 32 bits of nanoseconds.
    labelPeriodUs->setText(hrTime(quint64(config->period) * 8));
    labelOffsetUs->setText(hrTime(quint64(config->offset) * 8));
}
