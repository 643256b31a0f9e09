/*
 * Edits a 64-bit channel mask through a grid of check boxes. The number of boxes follows the
 * device list and the reported build parameters, while the mask lives apart from them in m_config,
 * so bits without a box are kept. Single toggles and the All and None buttons both store the new
 * mask before they emit, so a slot that reads the config back sees the edit.
 */
#include "TrigCtrlStatWidget.h"

#include <qem-daq/gui/common/ControlPermissions.h>

#include <lib-common/Globals.h>
#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int boxesPerRow = 8;

} // namespace

TrigCtrlStatWidget::TrigCtrlStatWidget(QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout), m_all(new QPushButton(tr("All"), this)),
      m_none(new QPushButton(tr("None"), this))
{
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(tr("Channel trigger enable"), this), 1);
    buttons->addWidget(m_all);
    buttons->addWidget(m_none);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addLayout(m_grid);
    connect(m_all, &QPushButton::clicked, this, [this] { setChannelsEnabled(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { setChannelsEnabled(false); });
    rebuildBoxes();
}

TrigCtrlStatWidget::~TrigCtrlStatWidget() = default;

void TrigCtrlStatWidget::setTrigCtrlStatConfig(const TrigCtrlStatConfig &config)
{
    if (config == m_config)
        return;
    m_config = config;
    updateBoxes();
}

void TrigCtrlStatWidget::onFsmStateChange(const FsmState &state)
{
    // The remote-control argument has no bearing on the edit permission, so false is passed.
    setEditable(controlPermissionsFor(state, false, Globals::instance().editAnyState).edit);
}

void TrigCtrlStatWidget::setDeviceList(const DeviceIndexEnabledMap &list)
{
    m_deviceList = list;
    rebuildBoxes();
}

void TrigCtrlStatWidget::setTrigCtrlBp(const DeviceIndex &index, const TrigCtrlBuildParams &params)
{
    if (m_buildParams.contains(index) && m_buildParams.value(index) == params)
        return;
    m_buildParams.insert(index, params);
    rebuildBoxes();
}

void TrigCtrlStatWidget::setEditable(bool editable)
{
    m_editable = editable;
    for (QCheckBox *box : qAsConst(m_boxes))
        box->setEnabled(editable);
    m_all->setEnabled(editable);
    m_none->setEnabled(editable);
}

void TrigCtrlStatWidget::rebuildBoxes()
{
    // The widest enabled board sets the count: with 16 and 32 channels enabled and a 64-channel
    // board disabled, 32 boxes are shown.
    int count = 0;
    for (auto it = m_buildParams.cbegin(); it != m_buildParams.cend(); ++it)
        if (m_deviceList.value(it.key()).enabled)
            count = qMax(count, int(it.value().nCh));
    if (count == 0)
        count = defaultChannelCount;
    // The mask has 64 bits, and a shift by 64 or more would be undefined.
    count = qMin(count, maxChannelCount);
    if (count == m_boxes.size())
        return;
    // Boxes go from the end, so each remaining one keeps the channel number its connection
    // captured.
    while (m_boxes.size() > count)
        delete m_boxes.takeLast();
    while (m_boxes.size() < count) {
        const int channel = m_boxes.size();
        auto *box = new QCheckBox(QString::number(channel), this);
        box->setObjectName(QStringLiteral("checkBoxTrigCh%1").arg(channel));
        box->setEnabled(m_editable);
        connect(box, &QCheckBox::toggled, this, [this, channel](bool checked) { channelToggled(channel, checked); });
        m_grid->addWidget(box, channel / boxesPerRow, channel % boxesPerRow);
        m_boxes.append(box);
    }
    updateBoxes();
}

void TrigCtrlStatWidget::updateBoxes()
{
    const RecursiveWidgetSignalBlocker blocker(this);
    for (int channel = 0; channel < m_boxes.size(); ++channel)
        m_boxes.at(channel)->setChecked((m_config.chTrigEnMask >> channel) & 1u);
}

void TrigCtrlStatWidget::channelToggled(int channel, bool checked)
{
    // Widened before the shift, since a plain int 1 could not reach channels 32 to 63.
    const quint64 bit = quint64(1) << channel;
    const quint64 mask = checked ? (m_config.chTrigEnMask | bit) : (m_config.chTrigEnMask & ~bit);
    if (mask == m_config.chTrigEnMask)
        return;
    m_config.chTrigEnMask = mask;
    emit trigCtrlStatConfigChanged(m_config);
}

void TrigCtrlStatWidget::setChannelsEnabled(bool enabled)
{
    // The method is public, so disabling the two buttons alone would not stop a call in a locked
    // state.
    if (!m_editable)
        return;
    // With 16 boxes this becomes 0xFFFF, so None turns a mask of 0x30001 into 0x30000 and leaves
    // channels 16 and 17 enabled.
    quint64 shown = 0;
    for (int channel = 0; channel < m_boxes.size(); ++channel)
        shown |= quint64(1) << channel;
    const quint64 mask = enabled ? (m_config.chTrigEnMask | shown) : (m_config.chTrigEnMask & ~shown);
    if (mask == m_config.chTrigEnMask)
        return;
    m_config.chTrigEnMask = mask;
    // Needs the new mask in m_config already, and ticks the boxes with signals blocked so that one
    // emit covers them all.
    updateBoxes();
    emit trigCtrlStatConfigChanged(m_config);
}
