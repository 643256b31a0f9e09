/*
 * Draws monitor events and keeps what the drawing depends on. Events pass through onMonitorEvent()
 * to DrawScope(), which limits the rate and builds a frame from the configuration, the boards'
 * channel counts and the selected channel group. Build parameters update the counts and refill the
 * group box, whose current item becomes the selection. The last accepted event is kept, so a
 * change of view can redraw it at once. The form's widgets exist only after setupForm(), which
 * formReady records, and finishWindow() relies on it.
 */
#include "KivraMainWindow.h"
#include "ui_KivraMainWindow.h"

#include "gui/AdcCalibrationDialog.h"
#include "gui/AdcConfigWidget.h"
#include "gui/AdcStatusWidget.h"
#include "gui/ChannelMapPage.h"
#include "gui/ChannelsSetupForm.h"
#include "gui/LemoMuxDialog.h"
#include "gui/PreamplifierDialog.h"

#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/dialogs/SparseDialog.h>
#include <qem-daq/gui/plots/WaveformPlot.h>

#include <qwt_plot_marker.h>
#include <qwt_text.h>

#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString showConfigWidgetKey = QStringLiteral("showConfigWidget");
const QString showWaveformsKey = QStringLiteral("showWaveforms");
// The documentation server (scheme and host) is a site setting, kept beside the window's own.
const QString docsServerKey = QStringLiteral("docsServer");
const QString docsPath = QStringLiteral("/projects/kivra-sw/wiki/");

constexpr quint32 SDB_ID_LEMO_MUX = 0x2E0160F8;
constexpr quint32 SDB_ID_AD5622 = 0x69A3A210;

} // namespace

KivraMainWindow::KivraMainWindow(bool pcbChEnabled_)
    : ReadoutAppMainWindow(nullptr), channelsSetupForm(new ChannelsSetupForm(this)),
      lemoMuxDialog(new LemoMuxDialog(this)), preamplifierDialog(new PreamplifierDialog(this)),
      calibrationDialog(new AdcCalibrationDialog(this)), ui(new Ui::KivraMainWindow),
      statusLabel(new QLabel(this)), pcbChEnabled(pcbChEnabled_)
{
    qRegisterMetaType<DisplayGroupIndex>("DisplayGroupIndex");
    // The timer must run before drawClock is first called, because elapsed() is undefined on a
    // timer that was not started.
    monotonic.start();
    drawClock = [this] { return monotonic.elapsed(); };
}

KivraMainWindow::~KivraMainWindow()
{
    // Sent while the form is still there, so directly connected receivers can use the window one
    // last time.
    emit destroyAll();
    delete ui;
    // The plot deletes the markers still attached to it.
    sparseMarkers.clear();
}

void KivraMainWindow::setupForm()
{
    if (formReady)
        return;
    // Also connects the on_object_signal slots by name: renaming such a slot or its form object
    // breaks the link without a compile error.
    ui->setupUi(this);
    // Raised before the base calls below, so the guarded getters already return the widgets if the
    // base asks for them.
    formReady = true;
    setRunButtons(ui->pushButtonStart, ui->pushButtonStop);
    // A curve's number is its channel: it keeps its colour from one event to the next.
    ui->xPlot->setCurveKind(WaveformPlot::Lines);
    setupMenu(ui->menuFile, ui->menuHelp, ui->menuOptions, ui->menuTools);
}

void KivraMainWindow::finishWindow()
{
    statusBar()->addPermanentWidget(statusLabel, 2);
    ui->actionShow_PCB_ch->setVisible(pcbChEnabled);

    connect(this, &KivraMainWindow::setAdcStatus, ui->adcStatusWidget, &AdcStatusWidget::setAdcStatus);
    connect(ui->adcStatusWidget, &DeviceStatusTableView::currentDeviceIndexChanged, adcSerDesCalDialog,
            &AdcSerDesCalDialog::onDeviceChange);
    connect(channelsSetupForm, &ChannelsSetupForm::channelsSetupChanged, this, &KivraMainWindow::channelsSetupFormChanged);
    connect(sparseDialog, &SparseDialog::showSparseMarkersUpdated, this, &KivraMainWindow::setShowSparseMarkers);
    connect(ui->adcConfigWidget, &AdcConfigWidget::updateSparseMarkers, this, &KivraMainWindow::updateSparseMarkers);
    connect(ui->actionPrint_FSM_inputs, &QAction::triggered, this, &KivraMainWindow::printFsmInput);
    connect(ui->pushButtonStart, &QPushButton::clicked, this, &KivraMainWindow::performLocalStart);
    connect(ui->pushButtonStop, &QPushButton::clicked, this, &KivraMainWindow::performLocalStop);

    for (QPushButton *button : {ui->pushButtonStart, ui->pushButtonStop})
        button->setStyleSheet(QStringLiteral("font-size: 18pt"));
    ui->pushButtonStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->pushButtonStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));

    ui->actionChannel_map->setVisible(false);
    // The plot is the main view: it takes the spare height, and the window opens tall enough
    // to read it below the settings and the boards.
    ui->verticalLayout_2->setStretchFactor(ui->widget_plot, 1);
    ui->xPlot->setMinimumHeight(plotMinimumHeight);
    growToContents();
    emit configChanged(config);
}

DeviceStatusTableView *KivraMainWindow::getDeviceStatusTableView()
{
    // The form's pointers are not set before setupUi(), so this and the getters below return null
    // until then.
    return formReady ? ui->adcStatusWidget : nullptr;
}

AdcConfigWidget *KivraMainWindow::adcConfigWidget() const
{
    return formReady ? ui->adcConfigWidget : nullptr;
}

AdcStatusWidget *KivraMainWindow::adcStatusWidget() const
{
    return formReady ? ui->adcStatusWidget : nullptr;
}

WaveformPlot *KivraMainWindow::xPlot() const
{
    return formReady ? ui->xPlot : nullptr;
}

QComboBox *KivraMainWindow::comboBoxOctalADC() const
{
    return formReady ? ui->comboBoxOctalADC : nullptr;
}

void KivraMainWindow::saveAppGuiSettings(QSettings &settings) const
{
    ReadoutAppMainWindow::saveAppGuiSettings(settings);
    settings.beginGroup(settingsGroupName());
    settings.setValue(showConfigWidgetKey, showConfigWidget);
    settings.setValue(showWaveformsKey, showWaveforms);
    settings.endGroup();
}

void KivraMainWindow::loadAppGuiSettings(const QSettings &settings)
{
    ReadoutAppMainWindow::loadAppGuiSettings(settings);
    // The settings are const here and beginGroup() is not, so the group goes into each key; the
    // result matches the keys that saveAppGuiSettings() writes.
    const QString group = settingsGroupName() + QLatin1Char('/');
    // The member is set directly because setChecked() runs the toggled slot only when the action's
    // state changes. This needs the form, so setupForm() must come first.
    showConfigWidget = settings.value(group + showConfigWidgetKey, true).toBool();
    ui->actionShow_configuration_widget->setChecked(showConfigWidget);
    showWaveforms = settings.value(group + showWaveformsKey, true).toBool();
    ui->actionShow_waveforms->setChecked(showWaveforms);
}

void KivraMainWindow::updateControlState()
{
    // Disabling the parent widget locks both buttons under remote control, whatever their own
    // enabled state.
    if (formReady)
        ui->widgetStartStop->setEnabled(!remoteControlActive);
}

void KivraMainWindow::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    ReadoutAppMainWindow::setConfig(key, newConfig);
    // The marker positions come from the held configuration, so they are rebuilt after the base
    // has handled the new one.
    updateSparseMarkers();
}

void KivraMainWindow::onFsmStateChange(const FsmState &state)
{
    // Start and Stop follow the window base (setRunButtons).
    ReadoutAppMainWindow::onFsmStateChange(state);
}

void KivraMainWindow::onMonitorEvent(const CompleteEvent &event)
{
    DrawScope(event, false);
}

void KivraMainWindow::DrawScope(const CompleteEvent &event, bool force)
{
    if (!formReady)
        return;
    const qint64 now = drawClock();
    // With the last drawing at 100 ms, an event at 119 is dropped and one at 120 is drawn. The
    // first event passes because lastDrawMs is still empty. A dropped event does not become
    // lastEvent either.
    if (!force && lastDrawMs && now - *lastDrawMs < drawIntervalMs)
        return;
    lastEvent = event;
    // PCB numbering needs both the program's permission and the user's switch.
    const ScopeFrame frame = buildScopeFrame(event, config, deviceMetaInfo, displaySelection, pcbChEnabled && showPcbCh);
    ui->xPlot->setWaveformData(frame.curves);
    statusLabel->setText(frame.eventText);
    // The clock is read again so that the interval counts from the end of the drawing: one that
    // runs from 100 to 130 ms holds back events until 150, which leaves the event loop time for
    // other work.
    lastDrawMs = drawClock();
}

void KivraMainWindow::setDeserializersControlBuildParams(const DeviceIndex &index, const DeserializersControlBuildParams &bp)
{
    // An unknown board is only reported; its channel count is still processed below.
    if (!config.deviceConfigs.contains(index))
        qWarning().noquote() << "There is no device in settings with index:" << index.toString();
    if (!setDeviceChannelCount(deviceMetaInfo, index, int(bp.adcChips) * int(bp.chPerChip)) || !formReady)
        return;
    // Clearing and filling the box moves its current index, which would start a redraw from a
    // half-filled list. The model's own signals are not blocked, so the box still follows its
    // items, and the selection is read once at the end.
    const QSignalBlocker blocker(ui->comboBoxOctalADC);
    ui->comboBoxOctalADC->clear();
    // This entry carries no data, unlike the groups. As the first item in an emptied box it
    // becomes the current one, so a refill drops the user's earlier choice of group.
    ui->comboBoxOctalADC->insertItem(0, tr("All channels"));
    // The groups go in as one insertion: the box fits its width to its items once, not per item.
    QList<QStandardItem *> items;
    for (const GroupChoice &choice : channelGroupChoices(deviceMetaInfo)) {
        auto *item = new QStandardItem(choice.text);
        item->setData(QVariant::fromValue(choice.data), Qt::UserRole);
        items.append(item);
    }
    // Relies on the box keeping its default model, a QStandardItemModel, since the cast is not
    // checked. The model takes ownership of the items.
    qobject_cast<QStandardItemModel *>(ui->comboBoxOctalADC->model())->invisibleRootItem()->appendRows(items);
    updateDisplayedChannels();
}

void KivraMainWindow::updateDisplayedChannels()
{
    displaySelection.reset();
    if (formReady)
        displaySelection = displaySelectionOf(ui->comboBoxOctalADC->currentData());
}

void KivraMainWindow::updateSparseMarkers()
{
    if (!formReady)
        return;
    WaveformPlot *plot = ui->xPlot;
    // With automatic replotting on, each attach and detach could redraw the plot. It is off during
    // the rebuild, one replot() shows the result, and the former setting is then restored.
    const bool wasAuto = plot->autoReplot();
    plot->setAutoReplot(false);
    // The old markers are always removed, so switching them off is the same rebuild without the
    // second half.
    for (QwtPlotMarker *marker : qAsConst(sparseMarkers)) {
        marker->detach();
        delete marker;
    }
    sparseMarkers.clear();
    if (showSparseMarkers) {
        for (const int x : sparseMarkerPositions(config)) {
            auto *marker = new QwtPlotMarker;
            marker->setLineStyle(QwtPlotMarker::VLine);
            marker->setXValue(x);
            QwtText label(QStringLiteral("sparse: %1").arg(x), QwtText::PlainText);
            QFont font = label.font();
            font.setItalic(true);
            label.setFont(font);
            marker->setLabel(label);
            marker->setLabelOrientation(Qt::Vertical);
            marker->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
            // From here the plot also holds the marker and would delete it with itself, which is
            // why the rebuild detaches markers before deleting them.
            marker->attach(plot);
            sparseMarkers.append(marker);
        }
    }
    plot->replot();
    plot->setAutoReplot(wasAuto);
}

void KivraMainWindow::setShowSparseMarkers(bool val)
{
    showSparseMarkers = val;
    updateSparseMarkers();
}

void KivraMainWindow::channelsSetupFormChanged()
{
    emit configChanged(config);
}

void KivraMainWindow::deviceUpdated(const DeviceIndex &index, const LldpInfo &)
{
    // Only the selection is read again; nothing is redrawn, so a change shows with the next
    // drawing.
    if (config.deviceConfigs.contains(index))
        updateDisplayedChannels();
}

void KivraMainWindow::on_actionBaseline_RMS_check_triggered()
{
    calibrationDialog->show();
}

void KivraMainWindow::on_actionShow_PCB_ch_toggled(bool val)
{
    showPcbCh = val;
    // Forced, so the new numbering appears at once even within the drawing interval or when no
    // further events arrive.
    DrawScope(lastEvent, true);
}

void KivraMainWindow::on_actionShow_configuration_widget_toggled(bool val)
{
    showConfigWidget = val;
    ui->adcConfigWidget->setVisible(val);
}

void KivraMainWindow::on_actionShow_waveforms_toggled(bool val)
{
    showWaveforms = val;
    ui->xPlot->setVisible(val);
    // Sent along with the visibility so that events need not be decoded for a hidden plot.
    emit monitorDecodeEnabledChanged(val);
}

void KivraMainWindow::on_actionDocs_triggered()
{
    // Read at each click, so a changed setting works without a restart.
    const QString server = QSettings().value(settingsGroupName() + QLatin1Char('/') + docsServerKey).toString().trimmed();
    const QUrl url(server + docsPath);
    // The host test catches a server entered without its scheme: "docs" gives
    // "docs/projects/kivra-sw/wiki/", which parses as a relative path with an empty host.
    if (server.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        // The status bar's permanent event label would cover a message there.
        auto *box = new QMessageBox(QMessageBox::Information, tr("KIVRA Documentation"),
                                    tr("No documentation server is set (setting \"%1/%2\").")
                                        .arg(settingsGroupName(), docsServerKey),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("docsMessageBox"));
        // open() returns at once, so the box lives on the heap and deletes itself when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    QDesktopServices::openUrl(url);
}

void KivraMainWindow::on_actionChannel_map_triggered()
{
    // Built on first use and then reused; closing the dialog only hides it.
    if (!channelMapDialog) {
        channelMapDialog = new QDialog(this);
        channelMapDialog->setObjectName(QStringLiteral("channelMapDialog"));
        channelMapDialog->setWindowTitle(tr("Channel map help"));
        auto *editor = new QTextEdit(channelMapDialog);
        editor->setReadOnly(true);
        editor->setHtml(channelMapPageText());
        auto *layout = new QVBoxLayout(channelMapDialog);
        layout->addWidget(editor);
        channelMapDialog->resize(800, 600);
    }
    channelMapDialog->show();
}

void KivraMainWindow::on_pushButtonChannelsSetup_clicked()
{
    channelsSetupForm->show();
}

void KivraMainWindow::on_comboBoxOctalADC_currentIndexChanged(int)
{
    // The selection comes from the current item's data, not the index, and must be updated before
    // the redraw that uses it.
    updateDisplayedChannels();
    DrawScope(lastEvent, true);
}

void KivraMainWindow::changeEvent(QEvent *event)
{
    ReadoutAppMainWindow::changeEvent(event);
    // A language change can arrive before setupUi(), when there are no form texts to translate.
    if (event->type() == QEvent::LanguageChange && formReady)
        ui->retranslateUi(this);
}

void KivraMainWindow::addMenuToolsConfigureActions()
{
    ReadoutAppMainWindow::addMenuToolsConfigureActions();
    QMenu *menu = configureMenu();
    if (!menu)
        return;
    // Each entry is added hidden, with its identifier as a one-element list in the "sdb_list"
    // property. The dialog is the receiver, so the connection ends if the dialog is destroyed.
    const auto add = [menu](const QString &text, QDialog *dialog, quint32 sdbId) {
        QAction *action = menu->addAction(text, dialog, &QDialog::show);
        action->setShortcut(QKeySequence());
        action->setProperty("sdb_list", QVariantList{QVariant::fromValue(sdbId)});
        action->setVisible(false);
        return action;
    };
    actionLemoMux = add(tr("LEMO MUX config..."), lemoMuxDialog, SDB_ID_LEMO_MUX);
    actionPreamplifier = add(tr("AD5622 preamplifier..."), preamplifierDialog, SDB_ID_AD5622);
}
