/*
 * Keeps one AdcLemoMuxCtrlConfig and two combo boxes in step, in both directions. A choice made in
 * a box reaches its slot, which stores the index in config and emits the whole config. A
 * configuration or build parameters from outside end in restoreGui(), which selects the items
 * under a signal blocker so that the new state is not sent back. The slots are connected by their
 * names in setupUi().
 */
#include "LemoMuxDialog.h"
#include "ui_LemoMuxDialog.h"

#include "LemoMuxRules.h"

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QSignalBlocker>

LemoMuxDialog::LemoMuxDialog(QWidget *parent) : QDialog(parent), ui(new Ui::LemoMuxDialog)
{
    ui->setupUi(this);
    updateComboBoxOutList();
    {
        const QSignalBlocker blocker(ui->comboBoxIn);
        ui->comboBoxIn->addItem(tr("Trigger"));
        ui->comboBoxIn->addItem(tr("Ext. XOff"));
    }
    // The restoreGui() inside updateComboBoxOutList() ran while comboBoxIn was still empty and
    // left it without a selection; this second call can select the input.
    restoreGui();
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

LemoMuxDialog::~LemoMuxDialog()
{
    delete ui;
}

QComboBox *LemoMuxDialog::comboBoxOut() const
{
    return ui->comboBoxOut;
}

QComboBox *LemoMuxDialog::comboBoxIn() const
{
    return ui->comboBoxIn;
}

void LemoMuxDialog::setDevices(const DeviceIndexEnabledMap &) {}

void LemoMuxDialog::setAdcLemoMuxBp(const DeviceIndex &index, const AdcLemoMuxBuildParams &bp)
{
    const auto known = buildParams.constFind(index);
    if (known != buildParams.cend() && *known == bp)
        return;
    buildParams.insert(index, bp);
    updateComboBoxOutList();
    restoreGui();
}

void LemoMuxDialog::on_comboBoxOut_currentIndexChanged(int index)
{
    if (quint32(index) == config.output)
        return;
    config.output = quint32(index);
    emit adcLemoMuxConfigChanged(config);
}

void LemoMuxDialog::on_comboBoxIn_currentIndexChanged(int index)
{
    if (quint32(index) == config.input)
        return;
    config.input = quint32(index);
    emit adcLemoMuxConfigChanged(config);
}

void LemoMuxDialog::setAdcLemoMuxConfig(const AdcLemoMuxCtrlConfig &newConfig)
{
    if (newConfig == config)
        return;
    config = newConfig;
    restoreGui();
}

void LemoMuxDialog::updateComboBoxOutList()
{
    {
        const QSignalBlocker blocker(ui->comboBoxOut);
        const QStringList names = lemoOutputNames(lemoListSource(buildParams));
        // Items go from the end and the rest are renamed in place: from four names to two, items 3
        // and 2 are removed, then 0 and 1 rewritten.
        while (ui->comboBoxOut->count() > names.size())
            ui->comboBoxOut->removeItem(ui->comboBoxOut->count() - 1);
        for (int i = 0; i < names.size(); ++i) {
            if (i < ui->comboBoxOut->count())
                ui->comboBoxOut->setItemText(i, names.at(i));
            else
                ui->comboBoxOut->addItem(names.at(i));
        }
    }
    restoreGui();
}

// Leaves config alone even when no item matches: output 5 with three names shows no selection, and
// is selected again once a list of six names arrives.
void LemoMuxDialog::restoreGui()
{
    const RecursiveWidgetSignalBlocker blocker(this);
    // An index without an item leaves the box without a current item.
    const auto select = [](QComboBox *box, quint32 index) {
        box->setCurrentIndex(index < quint32(box->count()) ? int(index) : -1);
    };
    select(ui->comboBoxOut, config.output);
    select(ui->comboBoxIn, config.input);
}
