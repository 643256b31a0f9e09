/*
 * Shows and edits the stream settings of one selected board, working on a private copy of the
 * configuration. An edit slot changes the selected board's entry in the copy and emits the whole
 * configuration. setConfig and setCurDevice go the other way through updateGui, with a signal
 * blocker held so that a refresh does not return as an edit. Until a valid board is selected, the
 * edit slots and updateGui do nothing.
 */
#include "HovStreamCfgForm.h"

#include "ui_HovStreamCfgForm.h"

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QCheckBox>

namespace {
const QString CeCheckBoxPrefix = QStringLiteral("ceCB ");
}

std::optional<int> getCeCheckBoxId(const QObject *o)
{
    // Null is a normal input: a layout item that holds no widget gives one, and so does sender()
    // outside a signal.
    if (!o)
        return std::nullopt;
    const QString name = o->objectName();
    if (!name.startsWith(CeCheckBoxPrefix))
        return std::nullopt;
    bool ok = false;
    // The whole rest must be a number: "ceCB 12" gives 12, "ceCB x" gives nothing. "ceCB -1" gives
    // -1, so callers still check the range.
    const int id = name.midRef(CeCheckBoxPrefix.size()).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return id;
}

HovStreamCfgForm::HovStreamCfgForm(QWidget *parent) : QWidget(parent), ui(new Ui_HovStreamCfgForm)
{
    ui->setupUi(this);
    showTimeoutControl(false);
    EditorWheelGuard::guardAll(this);
}

HovStreamCfgForm::~HovStreamCfgForm()
{
    delete ui;
}

void HovStreamCfgForm::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    config = newConfig;
    const RecursiveWidgetSignalBlocker blocker(this);
    updateGui();
}

void HovStreamCfgForm::setCurDevice(const DeviceIndex &i)
{
    curDevice = i;
    const RecursiveWidgetSignalBlocker blocker(this);
    updateGui();
}

void HovStreamCfgForm::showTimeoutControl(bool show) const
{
    ui->labelPktTimeout->setVisible(show);
    ui->spinBoxPktTimeout->setVisible(show);
}

HovStreamConfig &HovStreamCfgForm::boardStream()
{
    // The reference points into config, so a change made through it is part of the next
    // configChanged. Callers check curDevice first.
    return config.findDevice(curDevice).hovCoreConfig.stream;
}

void HovStreamCfgForm::on_checkBoxStreamEn_toggled(bool checked)
{
    if (!curDevice.isValid())
        return;
    boardStream().enabled = checked ? 1 : 0;
    emit configChanged(config);
}

void HovStreamCfgForm::on_spinBoxStreamStep_valueChanged(int value)
{
    if (!curDevice.isValid())
        return;
    boardStream().slice = quint32(value);
    emit configChanged(config);
}

void HovStreamCfgForm::on_spinBoxPktTimeout_valueChanged(int val)
{
    if (!curDevice.isValid())
        return;
    HovStreamConfig &stream = boardStream();
    // A value equal to the stored one is no edit and sends nothing.
    if (val == int(stream.pktTimeout))
        return;
    stream.pktTimeout = quint16(val);
    emit configChanged(config);
}

void HovStreamCfgForm::ceMonitorToggled(bool checked)
{
    if (!curDevice.isValid())
        return;
    const std::optional<int> n = getCeCheckBoxId(sender());
    if (!n)
        return;
    QVector<bool> &monitor = boardStream().ceMonitorEn;
    if (*n >= 0 && *n < monitor.size())
        monitor[*n] = checked;
    emit configChanged(config);
}

void HovStreamCfgForm::updateGui()
{
    if (!curDevice.isValid())
        return;
    const auto it = config.deviceConfigs.constFind(curDevice);
    // A board without an entry of its own shows the common settings; the const lookup adds no
    // entry just for displaying.
    const ModularDeviceConfig &cfg = it != config.deviceConfigs.constEnd() ? it.value() : config.commonConfig;
    const HovStreamConfig &s = cfg.hovCoreConfig.stream;

    ui->spinBoxStreamStep->showHeld(s.slice);
    ui->spinBoxPktTimeout->setValue(s.pktTimeout);
    ui->checkBoxStreamEn->setChecked(s.enabled);
    ui->groupBoxCeMonitor->setVisible(!s.ceMonitorEn.isEmpty());

    QGridLayout *grid = ui->gridLayoutCeMonitor;
    const int count = s.ceMonitorEn.size();
    int largest = -1;
    int i = 0;
    // The index moves on only when the item stays, because takeAt shifts the later items down.
    // Going from 4 inputs to 2, box 2 is taken at its position, box 3 slides into the same place
    // and is taken next.
    while (i < grid->count()) {
        QWidget *widget = grid->itemAt(i)->widget();
        const std::optional<int> n = getCeCheckBoxId(widget);
        if (!n) {
            ++i;
            continue;
        }
        if (*n >= count || *n < 0) {
            // The box may be the one whose toggle led here: out of the layout now, deleted once
            // its signal has returned.
            delete grid->takeAt(i);
            widget->hide();
            widget->deleteLater();
            continue;
        }
        largest = std::max(largest, *n);
        if (auto *box = qobject_cast<QCheckBox *>(widget))
            box->setChecked(s.ceMonitorEn.at(*n));
        ++i;
    }
    // Only the missing boxes are added, two to a row. Going from 2 inputs to 4, largest is 1, so
    // boxes 2 and 3 are created in row 1, columns 0 and 1.
    for (int n = largest + 1; n < count; ++n) {
        auto *box = new QCheckBox(ui->groupBoxCeMonitor);
        // The state is set before the connect below, so a new box does not report its initial
        // state as an edit.
        box->setChecked(s.ceMonitorEn.at(n));
        box->setObjectName(CeCheckBoxPrefix + QString::number(n));
        box->setText(QString::number(n));
        connect(box, &QCheckBox::toggled, this, &HovStreamCfgForm::ceMonitorToggled);
        grid->addWidget(box, n / 2, n % 2);
    }
}
