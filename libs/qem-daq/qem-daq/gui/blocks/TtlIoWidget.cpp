/*
 * Keeps two word lists, the configuration and the start-up report, and shows the first unless it
 * is empty. Both setters lead to rebuild, which matches the number of rows to the shown list and
 * then fills in the values. The first edit of a start-up list turns it into the configuration.
 */
#include "TtlIoWidget.h"

#include <qem-daq/gui/common/ControlPermissions.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/showHexadecimal.h>

#include <lib-common/Globals.h>
#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TtlIoWidget::TtlIoWidget(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout), m_source(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_grid);
    layout->addWidget(m_source);
    rebuild();
    EditorWheelGuard::guardAll(this);
}

TtlIoWidget::~TtlIoWidget() = default;

const TtlIoConfig &TtlIoWidget::shownCfg() const
{
    return m_config.regs.isEmpty() ? m_startUp : m_config;
}

void TtlIoWidget::setTtlCfg(const TtlIoConfig &config)
{
    if (config == m_config)
        return;
    m_config = config;
    rebuild();
}

void TtlIoWidget::setStartUpCfg(const TtlIoConfig &config)
{
    if (config == m_startUp)
        return;
    m_startUp = config;
    // The list is stored in either case, but the rows change only while they show it; otherwise it
    // waits until the configuration becomes empty.
    if (m_config.regs.isEmpty())
        rebuild();
}

void TtlIoWidget::onFsmStateChange(const FsmState &state)
{
    m_editable = controlPermissionsFor(state, false, Globals::instance().editAnyState).edit;
    for (QSpinBox *box : qAsConst(m_boxes))
        box->setEnabled(m_editable);
}

void TtlIoWidget::rebuild()
{
    const RecursiveWidgetSignalBlocker blocker(this);
    const TtlIoConfig &shown = shownCfg();
    // Labels and boxes shrink and grow together, so one index serves both lists and equals the
    // captured connector.
    while (m_boxes.size() > shown.regs.size()) {
        delete m_boxes.takeLast();
        delete m_labels.takeLast();
    }
    while (m_boxes.size() < shown.regs.size()) {
        const int connector = m_boxes.size();
        auto *label = new QLabel(tr("TTL %1").arg(connector), this);
        auto *box = new HeldValueSpinBox(this);
        box->setObjectName(QStringLiteral("spinBoxTtl%1").arg(connector));
        box->setRange(0, 0xFFFF);
        showHexadecimal(box);
        box->setEnabled(m_editable);
        // The guardAll in the constructor covers only boxes that exist by then, so each later one
        // is guarded here.
        EditorWheelGuard::guard(box);
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this,
                [this, connector](int value) { wordEdited(connector, value); });
        m_grid->addWidget(label, connector, 0);
        m_grid->addWidget(box, connector, 1);
        m_labels.append(label);
        m_boxes.append(box);
    }
    for (int connector = 0; connector < m_boxes.size(); ++connector)
        m_boxes.at(connector)->setValue(shown.regs.at(connector).value);
    if (shown.regs.isEmpty())
        m_source->setText(tr("No TTL connectors reported"));
    else
        m_source->setText(m_config.regs.isEmpty() ? tr("Start-up setting of the board") : QString());
}

void TtlIoWidget::wordEdited(int connector, int value)
{
    // A copy of the whole shown list: with start-up words 1, 2, 3 and an empty configuration,
    // setting connector 1 to 7 stores and emits 1, 7, 3.
    TtlIoConfig config = shownCfg();
    if (connector >= config.regs.size() || config.regs.at(connector).value == quint16(value))
        return;
    config.regs[connector].value = quint16(value);
    m_config = config;
    // The configuration holds words now, so the start-up note no longer applies.
    m_source->setText(QString());
    emit ttlCfgChanged(m_config);
}
