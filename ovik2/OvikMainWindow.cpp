/*
 * Shows and edits the configuration common to the boards, next to their status. A control's
 * handler writes into config.commonConfig, copyAndSetupDevice spreads that over the device
 * configurations, and configChanged sends the whole out; setConfig takes a configuration in and
 * updateGuiVal shows it. During such a refresh guiUpdateDepth is above zero, and
 * copyAndSetupDevice then sends nothing. Two options live in QSettings instead of the
 * configuration. The window registers with the signal router once it is built and withdraws when
 * destroyed.
 */
#include "OvikMainWindow.h"

#include "OvikSignalRouter.h"
#include "gui/CalibrationDialog.h"
#include "gui/OvikWindowRules.h"
#include "ui_OvikMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/gui/common/reserveWidth.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>

#include <QDebug>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <limits>
#include <utility>

// The resources sit in the program's static library; naming them keeps the linker from dropping them.
static void initOvikWindowResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // the anonymous one below.
    Q_INIT_RESOURCE(ovik2);
}

namespace {

// The rows the status table asks for with few boards.
constexpr int ManyBoardsRows = 6;

// A key that was never stored reads as false, so both options start switched off. The value is
// read afresh on each call, so a stored change counts from the next refresh.
bool settingValue(const QString &key)
{
    return QSettings().value(key, false).toBool();
}

} // namespace

OvikMainWindow::OvikMainWindow()
    : ReadoutAppMainWindow(nullptr), calibrationDialog(new CalibrationDialog(this)), ui(new Ui::OvikMainWindow),
      deviceChModel(new DeviceChModel(this))
{
    // Comes before setupUi so that the form can already find its icons and other resources.
    initOvikWindowResources();
    // setupUi also connects the on_..._... handlers by name: from here on, a change to a control
    // can run its handler and write to config.
    ui->setupUi(this);
    setupMenu(ui->menuFile, ui->menuHelp, ui->menuOptions, ui->menuTools);
    ui->deviceTreeView->setTreeModel(deviceChModel);

    // The ns labels change with every edit and held value: sized once, for the largest stored value,
    // the device tree beside them keeps its width.
    const quint64 most = std::numeric_limits<quint32>::max();
    // The factor is 64 bits wide, so the largest text is 103079215080 ns here and 34359738360 ns
    // for the 8 ns labels; a 32-bit product would wrap and reserve too little.
    for (QLabel *label : {ui->labelLatencyNs, ui->labelMatchWinNs})
        reserveWidth(label, {QStringLiteral("%1 ns").arg(most * 24)});
    for (QLabel *label : {ui->labelAdcWinNs, ui->labelAdcPreWinNs})
        reserveWidth(label, {QStringLiteral("%1 ns").arg(most * 8)});
    ui->labelAdcPreWin->hide();
    ui->labelAdcPreWinNs->hide();
    ui->spinBoxAdcPreWin->hide();
    {
        // Adding the first item to an empty box moves its index from -1 to 0. Unblocked, that
        // would run the handler and put "Leading" into the configuration before the held value was
        // ever shown.
        const QSignalBlocker blockEdges(ui->comboBoxEdges);
        // The item data is a bit pattern: bit 0 is the leading edge and bit 1 the trailing edge,
        // so 3 means both. updateGuiVal and the box's handler rely on this coding.
        ui->comboBoxEdges->addItem(QStringLiteral("Leading"), 1);
        ui->comboBoxEdges->addItem(QStringLiteral("Trailing"), 2);
        ui->comboBoxEdges->addItem(QStringLiteral("Lead+Trail"), 3);
    }
    {
        const QSignalBlocker blockZs(ui->comboBoxZsMode);
        ui->comboBoxZsMode->addItem(QStringLiteral("Disabled"), 0);
        ui->comboBoxZsMode->addItem(QStringLiteral("Analog"), 1);
        ui->comboBoxZsMode->addItem(QStringLiteral("Digital"), 2);
    }
    // The controls show the held configuration from the start, not the form's defaults.
    updateGuiVal();
    setRunButtons(ui->pushButtonStart, ui->pushButtonStop);
    updateControlState();
    // With more boards than the table shows at first, the window's spare height shows their status:
    // the tree beside the panels has the panels' height already.
    ui->deviceStatusTableView->setAllRowsWanted(true);
    const auto shareHeight = [this] {
        const bool manyBoards = ui->deviceStatusTableView->model()->rowCount() > ManyBoardsRows;
        // Up to six rows the spare height is split 2 to 5 between the upper and lower frame; from
        // the seventh row the lower frame has stretch 0 and the upper one takes the spare height.
        for (auto [frame, stretch] : {std::pair{ui->frameUpper, manyBoards ? 1 : 2}, std::pair{ui->frameLower, manyBoards ? 0 : 5}}) {
            QSizePolicy policy = frame->sizePolicy();
            // Set only on a real change, so that rows coming and going do not trigger a new layout
            // each time.
            if (policy.verticalStretch() != stretch) {
                policy.setVerticalStretch(stretch);
                frame->setSizePolicy(policy);
            }
        }
    };
    connect(ui->deviceStatusTableView->model(), &QAbstractItemModel::rowsInserted, this, shareHeight);
    connect(ui->deviceStatusTableView->model(), &QAbstractItemModel::rowsRemoved, this, shareHeight);
    connect(ui->deviceStatusTableView->model(), &QAbstractItemModel::modelReset, this, shareHeight);
    growToContents();

    OvikSignalRouter *router = OvikSignalRouter::instance();
    // Done last, so that the router is given a window whose form and models exist.
    router->mainWindow = this;
    router->setReadoutAppMainWindow(this);
}

OvikMainWindow::~OvikMainWindow()
{
    // The router outlives the window: it must not hand out a window that is gone.
    OvikSignalRouter *router = OvikSignalRouter::instance();
    // If another window has registered since, its entry is left in place.
    if (router->mainWindow == this) {
        router->mainWindow = nullptr;
        router->setReadoutAppMainWindow(nullptr);
    }
    // This frees only the structure of pointers; the widgets are children of the window and go
    // with it.
    delete ui;
}

RunLogicWidget *OvikMainWindow::runLogicWidget() const
{
    return ui->runLogicWidget;
}

TtlIoWidget *OvikMainWindow::widgetTtl() const
{
    return ui->widgetTtl;
}

TrigCtrlStatWidget *OvikMainWindow::trigCtrlStatWidget() const
{
    return ui->trigCtrlStatWidget;
}

FirFilterWidget *OvikMainWindow::firFilterWidget() const
{
    return ui->firFilterWidget;
}

WaveBlcWidget *OvikMainWindow::waveBlcWidget() const
{
    return ui->waveBlcWidget;
}

DeviceChTreeView *OvikMainWindow::deviceTreeView() const
{
    return ui->deviceTreeView;
}

void OvikMainWindow::saveAppGuiSettings(QSettings &settings) const
{
    ui->deviceTreeView->saveAppGuiSettings(settings);
}

void OvikMainWindow::loadAppGuiSettings(const QSettings &settings)
{
    ui->deviceTreeView->loadAppGuiSettings(settings);
}

DeviceStatusTableView *OvikMainWindow::getDeviceStatusTableView()
{
    return ui->deviceStatusTableView;
}

// ---- configuration in ----

void OvikMainWindow::setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig)
{
    // An edit is already in config when it is sent out, so its echo compares equal and stops here
    // instead of refreshing the controls again.
    if (newConfig == config)
        return;
    ReadoutAppMainWindow::setConfig(config_key, newConfig);
    updateGuiVal();
    updateControlState();
}

void OvikMainWindow::deviceInfoUpdated(const DeviceIndex &index, int maxSampleCount)
{
    const auto it = config.deviceConfigs.find(index);
    if (it == config.deviceConfigs.end())
        return;
    const int channels = OvikCoreConfig::getNumberOfChannels(index.deviceId);
    // A board already waiting is entered again even if its count now matches, so that the latest
    // report replaces the older one.
    if (channels != int(it->ovikCoreConfig.nCh) || m_pendingChannelCounts.contains(index)) {
        // Only the first entry queues the call, so this test must precede the insert. Several
        // boards reporting in one pass of the event loop thus lead to a single configuration
        // change.
        if (m_pendingChannelCounts.isEmpty())
            QMetaObject::invokeMethod(this, &OvikMainWindow::sendChannelCounts, Qt::QueuedConnection);
        m_pendingChannelCounts.insert(index, channels);
    }
    const OvikWindowRules::SpinMaxima maxima = OvikWindowRules::spinMaximaFor(maxSampleCount);
    {
        // A board's report is no edit: the held values are shown again below, marked when beyond.
        const QSignalBlocker latencyBlocker(ui->spinBoxLatency);
        const QSignalBlocker adcWinBlocker(ui->spinBoxAdcWin);
        ui->spinBoxLatency->setMaximum(maxima.latency);
        ui->spinBoxAdcWin->setMaximum(maxima.adcWin);
    }
    updateGuiVal();
}

void OvikMainWindow::sendChannelCounts()
{
    // Applied to the configuration held now: one committed meanwhile keeps its own changes.
    bool changed = false;
    for (auto pending = m_pendingChannelCounts.cbegin(); pending != m_pendingChannelCounts.cend(); ++pending) {
        const auto it = config.deviceConfigs.find(pending.key());
        // A board that was removed, or that got the right count in the meantime, needs no change.
        if (it != config.deviceConfigs.end() && int(it->ovikCoreConfig.nCh) != pending.value()) {
            it->ovikCoreConfig.setNCh(pending.value());
            changed = true;
        }
    }
    // Emptied before the signal: a report that arrives in response to it then finds an empty map
    // and queues a new call.
    m_pendingChannelCounts.clear();
    if (changed)
        emit configChanged(config);
}

void OvikMainWindow::deviceStatusUpdated(const ModularDeviceStatus &status)
{
    statusMap.insert(status.index, status);
    deviceStatusUpdatedResponce();
}

// Goes through all held statuses, not just the new one, and forgets those of boards that were
// removed or disabled.
void OvikMainWindow::deviceStatusUpdatedResponce()
{
    for (auto it = statusMap.begin(); it != statusMap.end();) {
        const auto board = config.deviceConfigs.constFind(it.key());
        if (board == config.deviceConfigs.cend() || !board->enabled) {
            // erase returns the following entry, so the iterator is advanced only at the end of
            // the branch that keeps one.
            it = statusMap.erase(it);
            continue;
        }
        const ModularDeviceStatus &status = it.value();
        ReadoutAppMainWindow::setStatus(status);
        deviceChModel->deviceStatusUpdated(status);
        ui->deviceTreeView->deviceStatusUpdated(status);
        // The whole map is walked for each new status, so prepareForStop can be emitted repeatedly
        // for the same stop, and by more than one board.
        if (const std::optional<uint> stopEvNum = OvikWindowRules::stopEventNumber(status))
            emit prepareForStop(*stopEvNum);
        ++it;
    }
}

// ---- configuration into the controls ----

void OvikMainWindow::updateGuiVal()
{
    // A counter and not a flag, because refreshes nest: setting the separate-channel action below
    // can run its handler, which calls updateGuiVal again. When that inner call ends, the depth
    // falls from 2 to 1 and the outer refresh stays protected.
    ++guiUpdateDepth;
    const bool separateChEn = settingValue(separateChEnKey);
    const bool matchWinLimitEn = settingValue(matchWinLimitEnKey);
    const OvikCoreConfig &core = config.commonConfig.ovikCoreConfig;
    const WaveRecConfig &waveRec = config.commonConfig.waveRecConfig;

    // Shown as held, marked when beyond a box's range; a refresh emits nothing, so nothing is clamped.
    ui->spinBoxAdcPreWin->showHeld(waveRec.preWin);
    ui->spinBoxAdcWin->showHeld(waveRec.win);
    ui->spinBoxLatency->showHeld(core.latency);
    {
        // Lowering the maximum can clamp the box's value. Unblocked, the handler would store the
        // clamped number over the held match window before it is shown below.
        const QSignalBlocker blocker(ui->spinBoxMatchWin);
        updateMatchWinMaximum();
    }
    ui->spinBoxMatchWin->showHeld(core.matchWin);
    updateTimeLabels();
    updateWdgetWarnings();
    ui->deviceTreeView->setseparateChEn(separateChEn);

    const int zsItem = ui->comboBoxZsMode->findData(int(waveRec.zsMode));
    // A mode without an item leaves the box as it was, and the held mode is not changed.
    if (zsItem >= 0)
        ui->comboBoxZsMode->setCurrentIndex(zsItem);
    // Read again: the handlers above may have written the held configuration.
    const bool zsOn = config.commonConfig.waveRecConfig.zsMode != 0;
    ui->spinBoxAdcWin->setEnabled(zsOn);
    ui->spinBoxAdcPreWin->setEnabled(zsOn);

    // Read once before the buttons are set, because their handlers write the gain back into the
    // configuration; both write this same value.
    const bool gain4 = config.commonConfig.ovikCoreConfig.isGain4();
    ui->radioButtonGain1->setChecked(!gain4);
    ui->radioButtonGain4->setChecked(gain4);
    ui->actionAdd_HPTDC_event_header->setChecked(config.commonConfig.ovikCoreConfig.hptdcHeaderEn != 0);
    ui->actionAdd_HPTDC_event_tralier->setChecked(config.commonConfig.ovikCoreConfig.hptdcTrailerEn != 0);
    // Builds the box's coding: trailing alone gives 0 + 2 = 2. With neither edge on, findData
    // returns -1 and the box goes blank; the handler reads the missing item's data as 0, so both
    // edges stay off.
    const int edges = int(config.commonConfig.ovikCoreConfig.leadingEdgeEn != 0)
                      + 2 * int(config.commonConfig.ovikCoreConfig.trailingEdgeEn != 0);
    ui->comboBoxEdges->setCurrentIndex(ui->comboBoxEdges->findData(edges));
    ui->actionSeparate_channel_enable->setChecked(separateChEn);
    // The action is worded the other way round from the stored option, hence the negation here and
    // in its handler.
    ui->actionDisable_match_win_limitations->setChecked(!matchWinLimitEn);
    --guiUpdateDepth;
    updateControlState();
}

void OvikMainWindow::updateMatchWinMaximum()
{
    // The latency comes from config, not from its spin box, so a caller must store a new latency
    // first.
    ui->spinBoxMatchWin->setMaximum(OvikWindowRules::matchWinMaximumFor(config.commonConfig.ovikCoreConfig.latency,
                                                                       settingValue(matchWinLimitEnKey)));
}

void OvikMainWindow::updateTimeLabels()
{
    const OvikCoreConfig &core = config.commonConfig.ovikCoreConfig;
    const WaveRecConfig &waveRec = config.commonConfig.waveRecConfig;
    // Latency and match window count in steps of 24 ns, the ADC windows in steps of 8 ns: 100
    // steps read 2400 ns and 800 ns. The cast keeps large values from wrapping, as 200000000 * 24
    // no longer fits 32 bits.
    ui->labelLatencyNs->setText(QStringLiteral("%1 ns").arg(quint64(core.latency) * 24));
    ui->labelMatchWinNs->setText(QStringLiteral("%1 ns").arg(quint64(core.matchWin) * 24));
    ui->labelAdcWinNs->setText(QStringLiteral("%1 ns").arg(quint64(waveRec.win) * 8));
    ui->labelAdcPreWinNs->setText(QStringLiteral("%1 ns").arg(quint64(waveRec.preWin) * 8));
}

void OvikMainWindow::updateWdgetWarnings()
{
    const OvikWindowRules::Warnings warnings = OvikWindowRules::warnings(config.commonConfig.ovikCoreConfig,
                                                                         config.commonConfig.waveRecConfig);
    setWidgetWarn(ui->comboBoxZsMode, warnings.zsWindow);
    setWidgetWarn(ui->labelAdcWinNs, warnings.zsWindow);
    setWidgetWarn(ui->labelMatchWinNs, warnings.matchWin);
}

void OvikMainWindow::setWidgetWarn(QWidget *widget, const QStringList &warnings)
{
    // The colour depends on the enabled state as well as on the warnings, so it must be set again
    // whenever a widget is enabled or disabled. An empty list brings back the normal colour and
    // clears the tool tip.
    const QColor colour = OvikWindowRules::warningColour(widget->isEnabled(), !warnings.isEmpty());
    QPalette palette = widget->palette();
    // Palette and tool tip are written only when they differ, as this runs on each edit and
    // refresh.
    if (palette.brush(widget->foregroundRole()).color() != colour) {
        palette.setBrush(widget->foregroundRole(), QBrush(colour, Qt::SolidPattern));
        widget->setPalette(palette);
    }
    const QString toolTip = warnings.join(QLatin1Char('\n'));
    if (widget->toolTip() != toolTip)
        widget->setToolTip(toolTip);
}

void OvikMainWindow::updateControlState()
{
    // Start and Stop follow the window base (setRunButtons).
    const bool editable = OvikWindowRules::isEditable(fsmState, Globals::instance().editAnyState);
    // The editors are touched only when the answer changes. Their warning colours are then
    // renewed, since a disabled group box disables the widgets in it.
    if (editable != m_editableApplied) {
        m_editableApplied = editable;
        ui->groupBoxAdc->setEnabled(editable);
        ui->groupBoxTtl->setEnabled(editable);
        // The other configuration editors of the window follow the same rule.
        ui->groupBoxBlc->setEnabled(editable);
        ui->groupBoxFir->setEnabled(editable);
        deviceChModel->setEnabled(editable);
        updateWdgetWarnings();
    }

    // Judged by the state alone: editAnyState opens the editors but has no say over the resets and
    // the table's controls.
    const bool boardControls = OvikWindowRules::areBoardControlsEnabled(fsmState);
    ui->actionReset_Dravnet->setEnabled(boardControls);
    ui->actionSend_soft_reset->setEnabled(boardControls);
    ui->deviceStatusTableView->setControlEnabled(boardControls);
}

// ---- edits ----

void OvikMainWindow::copyAndSetupDevice()
{
    // The common settings are spread even during a refresh; only the signal is held back, as
    // otherwise showing a received configuration would send it out again as an edit.
    for (auto it = config.deviceConfigs.begin(); it != config.deviceConfigs.end(); ++it)
        it->unify_config(config.commonConfig);
    if (guiUpdateDepth == 0)
        emit configChanged(config);
}

void OvikMainWindow::on_pushButtonStart_clicked()
{
    if (guiUpdateDepth == 0 && acceptLocalStart())
        emit performLocalStart();
}

void OvikMainWindow::on_pushButtonStop_clicked()
{
    // While remote control is active, a local stop is ignored.
    if (guiUpdateDepth > 0 || remoteControlActive)
        return;
    emit performLocalStop();
}

void OvikMainWindow::setGain4(bool gain4)
{
    const OvikCoreConfig::Gain gain = gain4 ? OvikCoreConfig::Gain4 : OvikCoreConfig::Gain1;
    config.commonConfig.ovikCoreConfig.setGain(gain);
    // The gain is set on each board directly before copyAndSetupDevice unifies the rest.
    for (auto it = config.deviceConfigs.begin(); it != config.deviceConfigs.end(); ++it)
        it->ovikCoreConfig.setGain(gain);
    copyAndSetupDevice();
}

void OvikMainWindow::on_radioButtonGain1_toggled(bool checked)
{
    // Switching the gain toggles both buttons, so setGain4 runs twice with the same value:
    // choosing gain 4 reports false here and true in the other handler.
    setGain4(!checked);
}

void OvikMainWindow::on_radioButtonGain4_toggled(bool checked)
{
    setGain4(checked);
}

void OvikMainWindow::on_comboBoxZsMode_currentIndexChanged(int index)
{
    const quint32 mode = ui->comboBoxZsMode->itemData(index).toUInt();
    ui->spinBoxAdcWin->setEnabled(mode != 0);
    ui->spinBoxAdcPreWin->setEnabled(mode != 0);
    config.commonConfig.waveRecConfig.zsMode = mode;
    copyAndSetupDevice();
    updateWdgetWarnings();
}

void OvikMainWindow::on_spinBoxLatency_valueChanged(int value)
{
    ui->labelLatencyNs->setText(QStringLiteral("%1 ns").arg(value * 24));
    config.commonConfig.ovikCoreConfig.latency = quint32(value);
    // Needs the latency stored just above. A lower limit can clamp the match window, whose own
    // handler then stores the smaller value before this one sends the configuration.
    if (settingValue(matchWinLimitEnKey))
        updateMatchWinMaximum();
    updateWdgetWarnings();
    if (guiUpdateDepth == 0)
        copyAndSetupDevice();
}

void OvikMainWindow::on_spinBoxMatchWin_valueChanged(int value)
{
    ui->labelMatchWinNs->setText(QStringLiteral("%1 ns").arg(value * 24));
    config.commonConfig.ovikCoreConfig.matchWin = quint32(value);
    updateWdgetWarnings();
    if (guiUpdateDepth == 0)
        copyAndSetupDevice();
}

void OvikMainWindow::on_spinBoxAdcWin_valueChanged(int value)
{
    ui->labelAdcWinNs->setText(QStringLiteral("%1 ns").arg(value * 8));
    config.commonConfig.waveRecConfig.win = quint32(value);
    updateWdgetWarnings();
    if (guiUpdateDepth == 0)
        copyAndSetupDevice();
}

void OvikMainWindow::on_spinBoxAdcPreWin_valueChanged(int value)
{
    ui->labelAdcPreWinNs->setText(QStringLiteral("%1 ns").arg(value * 8));
    config.commonConfig.waveRecConfig.preWin = quint32(value);
    if (guiUpdateDepth == 0)
        copyAndSetupDevice();
}

void OvikMainWindow::on_comboBoxEdges_currentIndexChanged(int index)
{
    const int value = ui->comboBoxEdges->itemData(index).toInt();
    // Splits the item data into its bits: 2 gives leading 0 and trailing 1, and 3 gives 1 and 1.
    config.commonConfig.ovikCoreConfig.leadingEdgeEn = quint8(value & 1);
    config.commonConfig.ovikCoreConfig.trailingEdgeEn = quint8((value >> 1) & 1);
    copyAndSetupDevice();
}

void OvikMainWindow::on_actionAdd_HPTDC_event_header_toggled(bool checked)
{
    config.commonConfig.ovikCoreConfig.hptdcHeaderEn = checked ? 1 : 0;
    copyAndSetupDevice();
}

void OvikMainWindow::on_actionAdd_HPTDC_event_tralier_toggled(bool checked)
{
    config.commonConfig.ovikCoreConfig.hptdcTrailerEn = checked ? 1 : 0;
    copyAndSetupDevice();
}

void OvikMainWindow::on_actionSeparate_channel_enable_toggled(bool checked)
{
    // Stored first, because updateGuiVal reads the option back from QSettings. The configuration
    // itself is unchanged, so setConfig would take its echo as equal and refresh nothing; hence
    // the direct call below.
    QSettings().setValue(separateChEnKey, checked);
    emit configChanged(config);
    updateGuiVal();
}

void OvikMainWindow::on_actionDisable_match_win_limitations_toggled(bool checked)
{
    QSettings().setValue(matchWinLimitEnKey, !checked);
    // Nothing is sent: the option only sets the upper bound of the match window box, and a held
    // value above that bound is kept.
    updateGuiVal();
}

void OvikMainWindow::on_actionCalibrationData_triggered()
{
    calibrationDialog->show();
    // The dialog is created once with the window and is not modal, so it may be open behind other
    // windows already.
    calibrationDialog->raise();
}

void OvikMainWindow::on_actionReset_Dravnet_triggered()
{
    emit dravnet_reset_all(true);
}

void OvikMainWindow::on_actionSend_soft_reset_triggered()
{
    emit softReset();
}

void OvikMainWindow::on_actionPrint_FSM_inputs_triggered()
{
    emit printFsmInputs();
}

// ---- help ----

QString OvikMainWindow::txtDataFormatText()
{
    return QStringLiteral("<h2>OVIK2 Txt Data format</h2>"
                          "<p>File constructs with following lines:</p>"
                          "<ul>"
                          "<li>Ev <i>&lt;evNumber&gt;</i> <i>&lt;TAI_sec&gt;</i>.<i>&lt;TAI_ns&gt;</i></li>"
                          "<li>Tdc <i>&lt;ch&gt;</i>: <i>&lt;tdcLeadTime&gt;</i></li>"
                          "<li>Adc <i>&lt;ch&gt;</i>: <i>&lt;adcTime&gt;</i> <i>&lt;sample1&gt;</i> <i>&lt;sample2&gt;</i> ... "
                          "<i>&lt;sampleN&gt;</i></li>"
                          "</ul>"
                          "<p>where:</p>"
                          "<dl>"
                          "<dt><b>TAI time</b></dt>"
                          "<dd><i>Precise arrival time of the trigger</i></dd>"
                          "<dt><b>ch</b></dt>"
                          "<dd><i>Channel number in range 0-15</i></dd>"
                          "<dt><b>tdcLeadTime</b></dt>"
                          "<dd><i>HPTDC time in 0.024/1.024ns steps from trigger (TAI time)</i></dd>"
                          "<dt><b>adcTime</b></dt>"
                          "<dd><i>Timestamp of the first sample in 8ns steps from trigger (TAI time)</i></dd>"
                          "<dt><b>sample</b></dt>"
                          "<dd><i>ADC sample in signed 16-bit integer</i></dd>"
                          "</dl>");
}

QString OvikMainWindow::rawDataFormatText()
{
    QFile file(QStringLiteral(":/rawDataFormat.html"));
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing page is only logged; the dialog then opens with an empty label.
        qWarning().noquote() << QStringLiteral("Help page %1 not found").arg(file.fileName());
        return QString();
    }
    QByteArray data = file.readAll();
    // The text ends at the first NUL byte, if there is one, so that neither it nor what follows
    // reaches the label.
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data);
}

void OvikMainWindow::on_actionTxt_data_format_triggered()
{
    QMessageBox::about(this, QStringLiteral("Txt data format"), txtDataFormatText());
}

void OvikMainWindow::on_actionRaw_data_format_triggered()
{
    // Lives on the stack: exec blocks until the dialog is closed, and the layout and label, being
    // its children, are destroyed with it.
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Raw data format"));
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(rawDataFormatText(), &dialog);
    label->setObjectName(QStringLiteral("labelRawDataFormat"));
    label->setOpenExternalLinks(true);
    layout->addWidget(label);
    dialog.exec();
}
