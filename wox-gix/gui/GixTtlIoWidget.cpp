/*
 * Edits one list of connector words on behalf of all units of a kind. Configurations and start-up
 * settings both go through unifyConfigs, which brings the units into line and reports a change;
 * refreshGui then fits the rows to the resulting list, and ttlItemChanged takes a selection back
 * into the configuration.
 */
#include "GixTtlIoWidget.h"

#include "SingleTtlWidget.h"
#include "config/WoxGixConfigRules.h"

#include <lib-common/Globals.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

GixTtlIoWidget::GixTtlIoWidget(QWidget *parent) : QWidget(parent), layout(new QGridLayout(this))
{
    setObjectName(QStringLiteral("GixTtlIoWidget"));
}

GixTtlIoWidget::~GixTtlIoWidget() = default;

void GixTtlIoWidget::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // Compared before config is overwritten, as the old part is needed.
    const bool changed = WoxGixConfigRules::ttlIoPartChanged(config, newConfig, deviceKind);
    config = newConfig;
    if (changed) {
        unifyConfigs();
        // Needed because unifyConfigs returns without a refresh when the units already agree;
        // after a refresh there, this call finds nothing new.
        refreshGui();
    }
}

void GixTtlIoWidget::setTtlIoStartupCfg(const DeviceIndex &index, const GixTtlIoControlConfig &cfg)
{
    if (index.deviceId != deviceKind)
        return;
    const auto held = startupCfgs.constFind(index);
    if (held != startupCfgs.cend() && *held == cfg)
        return;
    startupCfgs.insert(index, cfg);
    unifyConfigs();
}

void GixTtlIoWidget::unifyConfigs()
{
    if (!WoxGixConfigRules::unifyTtlIoConfigs(&config, deviceKind, startupCfgs))
        return;
    refreshGui();
    emit configChanged(config);
}

void GixTtlIoWidget::refreshGui()
{
    const GixTtlIoControlConfig shown = WoxGixConfigRules::shownTtlIoConfig(config, deviceKind);
    if (shown == shownCfg)
        return;
    // Stored first: the selector changes below then find their word already shown.
    shownCfg = shown;
    while (rows.size() > shownCfg.size()) {
        SingleTtlWidget *row = rows.takeLast();
        layout->removeWidget(row->label());
        layout->removeWidget(row->selector());
        delete row;
    }
    // These selectors are already connected, so setting them can call ttlItemChanged, which
    // returns on finding an equal word.
    for (int n = 0; n < rows.size(); ++n)
        rows.at(n)->setRegConfig(shownCfg.at(n));
    for (int n = rows.size(); n < shownCfg.size(); ++n) {
        auto *row = new SingleTtlWidget(n, this);
        rows.append(row);
        layout->addWidget(row->label(), n, 0);
        layout->addWidget(row->selector(), n, 1);
        row->setRegConfig(shownCfg.at(n));
        // Connected after the first word is set, so filling a new row is not taken for an edit.
        connect(row->selector(), qOverload<int>(&QComboBox::currentIndexChanged), this, &GixTtlIoWidget::ttlItemChanged);
    }
}

void GixTtlIoWidget::ttlItemChanged(int index)
{
    const auto *selector = qobject_cast<QComboBox *>(sender());
    int n = -1;
    for (const SingleTtlWidget *row : qAsConst(rows))
        if (row->selector() == selector)
            n = row->connector();
    // A call that does not come from a row's selector leaves n at -1 and ends here, before
    // selector is used; an index of -1 means no selection.
    if (n < 0 || n >= shownCfg.size() || index < 0)
        return;
    const reg_gix_ttl_io_t word{quint16(selector->itemData(index).toUInt())};
    if (word == shownCfg.at(n))
        return;
    shownCfg[n] = word;
    if (WoxGixConfigRules::applyTtlIoConfig(&config, deviceKind, shownCfg))
        emit configChanged(config);
}

void GixTtlIoWidget::onFsmStateChange(const FsmState &state)
{
    setEnabled(state == FsmState::Error || state == FsmState::Ready || Globals::instance().editAnyState);
}
