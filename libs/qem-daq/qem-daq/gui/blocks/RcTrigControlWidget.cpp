/*
 * Shows an RcTrigConfig and writes operator changes back into the stored copy, one field per
 * control, emitting the whole configuration after each change. Fields without a control therefore
 * pass through unchanged. addRate() records each rate box with the member it edits, and
 * showConfig() uses that list to fill the boxes with signals blocked.
 */
#include "RcTrigControlWidget.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueDoubleSpinBox.h>

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace {

// 4.0e6 Hz is 4.0e9 mHz, just below the 4,294,967,295 that 32 bits can hold.
constexpr double MaxRateHz = 4.0e6; // what the rate registers hold (mHz in 32 bits)

} // namespace

RcTrigControlWidget::RcTrigControlWidget(QWidget *parent) : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_enabled = new QCheckBox(tr("RC trigger"), this);
    m_enabled->setObjectName(QStringLiteral("checkBoxRcTrig"));
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("comboBoxMode"));
    m_mode->addItems({tr("Periodic"), tr("Random")});
    form->addRow(m_enabled, m_mode);
    form->addRow(tr("Rate in spill, Hz"), addRate(QStringLiteral("spinBoxRateInSpill"), &RcTrigConfig::auxReal1));
    form->addRow(tr("Rate out of spill, Hz"), addRate(QStringLiteral("spinBoxRateOutOfSpill"), &RcTrigConfig::auxReal3));
    form->addRow(tr("Rate limit, Hz"), addRate(QStringLiteral("spinBoxRateLimit"), &RcTrigConfig::auxReal2));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_config.auxWord2 = on ? 1 : 0;
        emit rcTrigCfgChanged(m_config);
    });
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // An index of -1, meaning no selection, is raised to 0; cast directly to quint16 it would
        // become 65535.
        m_config.auxWord1 = quint16(qMax(0, index));
        emit rcTrigCfgChanged(m_config);
    });
    showConfig();
    EditorWheelGuard::guardAll(this);
}

RcTrigControlWidget::~RcTrigControlWidget() = default;

HeldValueDoubleSpinBox *RcTrigControlWidget::addRate(const QString &name, double RcTrigConfig::*member)
{
    auto *box = new HeldValueDoubleSpinBox(this);
    box->setObjectName(name);
    box->setRange(0.0, MaxRateHz);
    // Three decimals match the registers' resolution of 1 mHz.
    box->setDecimals(3);
    box->setGroupSeparatorShown(true);
    m_rates.append({box, member});
    connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this, member](double value) {
        m_config.*member = value;
        emit rcTrigCfgChanged(m_config);
    });
    return box;
}

void RcTrigControlWidget::setRcTrigCfg(const RcTrigConfig &config)
{
    m_config = config;
    showConfig();
}

void RcTrigControlWidget::showConfig()
{
    RecursiveWidgetSignalBlocker blocker(this);
    m_enabled->setChecked(m_config.auxWord2 != 0);
    // A mode word other than 1 is shown as periodic, but m_config keeps the received word until
    // the operator changes the mode.
    m_mode->setCurrentIndex(m_config.auxWord1 == 1 ? 1 : 0);
    for (const auto &rate : qAsConst(m_rates))
        rate.first->showHeld(m_config.*(rate.second));
}
