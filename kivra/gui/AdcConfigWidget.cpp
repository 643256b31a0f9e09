/*
 * Holds one copy of the application configuration, which both incoming configurations and the
 * operator's edits change. Either way ends in setupChanged, which spreads the common settings to
 * the boards and emits the result. Build parameters and statuses arrive separately, are kept per
 * board, and only refresh the limits or the shaper group without emitting a configuration.
 */
#include "AdcConfigWidget.h"
#include "ui_AdcConfigWidget.h"

#include "AdcConfigRules.h"
#include "TarvelDevice.h"

#include <lib-common/Globals.h>
#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QEvent>


AdcConfigWidget::AdcConfigWidget(QWidget *parent) : QWidget(parent), ui(new Ui::AdcConfigWidget)
{
    // setupUi also connects the on_<object>_<signal> slots by name, so renaming a slot or its
    // control in the form breaks the connection without a compile error.
    ui->setupUi(this);
    if (!Globals::instance().editAnyState) {
        ui->checkBoxPattern->hide();
        ui->spinBoxPattern->hide();
    }
    ui->groupBoxRunLogic->hide();
    ui->horizontalLayout->setAlignment(Qt::AlignLeft);
    // The held default configuration is shown under the same rules as every later one: a first
    // configuration equal to it changes nothing, so the form's own values must not stand.
    updateLatMwSpinBox();
    updateRunLogicVisiblity();
    updateFirVisiblity();
    EditorWheelGuard::guardAll(this);
}

AdcConfigWidget::~AdcConfigWidget()
{
    // The form object is not a QObject and has no parent to delete it; the widgets it points to
    // belong to this widget.
    delete ui;
}

RunLogicWidget *AdcConfigWidget::runLogicWidget() const
{
    return ui->runLogicWidget;
}

TrigCtrlStatWidget *AdcConfigWidget::trigCtrlStatWidget() const
{
    return ui->trigCtrlStatWidget;
}

WaveBlcWidget *AdcConfigWidget::waveBlcWidget() const
{
    return ui->waveBlcWidget;
}

FirFilterWidget *AdcConfigWidget::firFilterWidget() const
{
    return ui->firFilterWidget;
}

void AdcConfigWidget::adcBuildParamsUpdated(const DeviceIndex &index, const AdcBuildParams &bp)
{
    const auto known = buildParams.constFind(index);
    // Boards may report the same parameters again; only a change needs new limits.
    if (known != buildParams.cend() && *known == bp)
        return;
    buildParams.insert(index, bp);
    // Tighter limits clamp nothing: a held value beyond them is shown marked.
    updateLatMwSpinBox();
}

void AdcConfigWidget::setConfig(const ConfigKey &, const BaseDeviceAppConfig &_config)
{
    // An equal configuration gets no answer. This ends the round trip when the configuration
    // emitted by setupChanged comes back here.
    if (config == _config)
        return;
    // Compared before the assignment below overwrites the old enabled set.
    const bool sameEnabled =
        config.getDeviceIndexEnabledMap().getEnabled() == _config.getDeviceIndexEnabledMap().getEnabled();
    config = _config;
    if (!sameEnabled) {
        // Statuses of boards no longer enabled are dropped, so a board enabled again starts
        // without an old one. Build parameters stay, since readoutWindowLimits looks only at
        // enabled boards and can use them at once. The loop goes on from the iterator that erase
        // returns, as the erased one is no longer valid.
        const QSet<DeviceIndex> enabled = config.getDeviceIndexEnabledMap().getEnabled();
        for (auto it = deviceStatuses.begin(); it != deviceStatuses.end();)
            it = enabled.contains(it.key()) ? std::next(it) : deviceStatuses.erase(it);
        updateFirVisiblity();
    }
    updateLatMwSpinBox();
    updateRunLogicVisiblity();
    setupChanged();
}

void AdcConfigWidget::deviceStatusUpdated(const ModularDeviceStatus &status)
{
    // Asked before the insert, while the map still holds the board's previous status to compare
    // with.
    const bool reset = needReset(deviceStatuses, status);
    deviceStatuses.insert(status.index, status);
    if (reset)
        updateFirVisiblity();
}

void AdcConfigWidget::setShowRunLogic(bool show)
{
    showRunLogic = show;
    updateRunLogicVisiblity();
}

void AdcConfigWidget::on_spinBoxSize_valueChanged(int newval)
{
    config.commonConfig.waveRecConfig.win = quint32(newval);
    // The new size is spread and emitted first, and only then are the markers asked to update.
    setupChanged();
    emit updateSparseMarkers();
}

void AdcConfigWidget::on_spinBoxLatency_valueChanged(int newval)
{
    // A negative latency wraps into the unsigned field, -1 as 4294967295; commonLatency turns it
    // back for display.
    config.commonConfig.ovikCoreConfig.latency = quint32(qint32(newval));
    setupChanged();
}

void AdcConfigWidget::on_spinBoxPattern_valueChanged(int value)
{
    config.commonConfig.adcPattern = quint16(value);
    setupChanged();
}

void AdcConfigWidget::on_checkBoxPattern_toggled(bool checked)
{
    config.commonConfig.adcPatternEn = checked;
    ui->spinBoxPattern->setEnabled(checked);
    setupChanged();
}

void AdcConfigWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void AdcConfigWidget::setupChanged()
{
    // The loop takes references, so unify_config changes the held copy itself and the
    // configuration emitted is the one kept for the comparison in setConfig.
    for (ModularDeviceConfig &board : config.deviceConfigs)
        board.unify_config(config.commonConfig);
    emit configChanged(config);
}

void AdcConfigWidget::updateLatMwSpinBox()
{
    // Signals are blocked while ranges and values change, so a refresh is not taken for an
    // operator's edit and does not emit a configuration from here.
    const RecursiveWidgetSignalBlocker blocker(ui->groupBox_ReadoutWindow);
    const ReadoutWindowLimits limits = readoutWindowLimits(config, buildParams);
    ui->spinBoxLatency->setEnabled(limits.enabled);
    ui->spinBoxSize->setEnabled(limits.enabled);
    ui->spinBoxLatency->setRange(ReadoutWindowLimits::latencyMinimum, limits.latencyMaximum);
    ui->spinBoxSize->setRange(ReadoutWindowLimits::sizeMinimum, limits.sizeMaximum);
    ui->spinBoxSize->showHeld(config.commonConfig.waveRecConfig.win);
    ui->spinBoxLatency->showHeld(commonLatency(config));
}

void AdcConfigWidget::updateRunLogicVisiblity()
{
    ui->groupBoxRunLogic->setVisible(runLogicGroupVisible(config.commonConfig.runLogicConfig, showRunLogic));
}

void AdcConfigWidget::updateFirVisiblity()
{
    ui->groupBoxFirFilter->setVisible(firFilterGroupVisible(config, deviceStatuses));
}
