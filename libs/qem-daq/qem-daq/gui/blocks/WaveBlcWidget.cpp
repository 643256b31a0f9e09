/*
 * Maps one check box and five spin boxes onto the enable bit and the common values of a
 * baseline-correction config. Loading fills the controls from m_config with signals blocked. An
 * edit of any control runs the same slot, which reads them all back and emits only if the result
 * differs.
 */
#include "WaveBlcWidget.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

#include <limits>

WaveBlcWidget::WaveBlcWidget(QWidget *parent)
    : QWidget(parent), m_enable(new QCheckBox(tr("Enabled"), this)), m_window(new HeldValueSpinBox(this)),
      m_hysteresis(new HeldValueSpinBox(this)), m_threshold(new HeldValueSpinBox(this)),
      m_low(new HeldValueSpinBox(this)), m_high(new HeldValueSpinBox(this)), m_offset(new QLabel(this))
{
    for (HeldValueSpinBox *box : {m_window, m_hysteresis, m_threshold})
        box->setRange(0, 0xFFFF);
    // The limits may be negative, so they take the whole int range, unlike the 16-bit words above.
    for (HeldValueSpinBox *box : {m_low, m_high})
        box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    m_window->setSuffix(tr(" samples"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_enable);
    form->addRow(tr("Window:"), m_window);
    form->addRow(tr("Hysteresis:"), m_hysteresis);
    form->addRow(tr("Threshold:"), m_threshold);
    form->addRow(tr("Low limit:"), m_low);
    form->addRow(tr("High limit:"), m_high);
    form->addRow(tr("Offset:"), m_offset);
    connect(m_enable, &QCheckBox::toggled, this, &WaveBlcWidget::edited);
    for (HeldValueSpinBox *box : {m_window, m_hysteresis, m_threshold, m_low, m_high})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &WaveBlcWidget::edited);
    updateControls();
    EditorWheelGuard::guardAll(this);
}

WaveBlcWidget::~WaveBlcWidget() = default;

void WaveBlcWidget::setWaveBlcConfig(const WaveBlcConfig &config)
{
    if (config == m_config)
        return;
    m_config = config;
    updateControls();
}

void WaveBlcWidget::updateControls()
{
    // Without the blocker the first changed control would run edited(), which would read the old
    // values still in the other controls back into m_config.
    const RecursiveWidgetSignalBlocker blocker(this);
    const WaveBlcChannelConfig &common = m_config.common;
    m_enable->setChecked(m_config.auxWord & 1u);
    m_window->setValue(common.auxWord1);
    m_hysteresis->setValue(common.auxWord2);
    m_threshold->setValue(common.auxWord3);
    m_low->setValue(common.auxValue1);
    m_high->setValue(common.auxValue2);
    // An offset of 120 with three channel entries reads as 120 followed by a note counting 3
    // channels; tr fills in %n and arg fills in %1.
    m_offset->setText(m_config.channels.isEmpty()
                          ? QString::number(common.baselineOffset)
                          : tr("%1 (%n channel(s) with their own)", nullptr, m_config.channels.size()).arg(common.baselineOffset));
}

void WaveBlcWidget::edited()
{
    // Starts from the current config so that what has no editor here, the channel entries and the
    // baseline offset, survives the edit.
    WaveBlcConfig config = m_config;
    // Only bit 0 is the switch: 0x0006 becomes 0x0007 when ticked and goes back to 0x0006 when
    // cleared.
    config.auxWord = m_enable->isChecked() ? quint16(config.auxWord | 1u) : quint16(config.auxWord & ~1u);
    config.common.auxWord1 = quint16(m_window->value());
    config.common.auxWord2 = quint16(m_hysteresis->value());
    config.common.auxWord3 = quint16(m_threshold->value());
    config.common.auxValue1 = m_low->value();
    config.common.auxValue2 = m_high->value();
    if (config == m_config)
        return;
    m_config = config;
    emit waveBlcConfigChanged(m_config);
}
