/*
 * Hosts the threshold tree and shows a label in its place while the configuration has no board
 * entries. The configuration kept here serves only to spot a repeat and to choose between the two;
 * the table's contents come from the model given to setModel.
 */
#include "HovThresholdDialog.h"

#include "HovThresholdModel.h"
#include "HovThresholdView.h"
#include "ui_HovThresholdDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/widthForAllColumns.h>

#include <QHeaderView>
#include <QLayout>

HovThresholdDialog::HovThresholdDialog(QWidget *parent) : QDialog(parent), ui(new Ui_HovThresholdDialog)
{
    ui->setupUi(this);
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

HovThresholdDialog::~HovThresholdDialog()
{
    delete ui;
}

void HovThresholdDialog::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    // config holds nothing until the first call, so the first configuration sets the visibility
    // even if it equals a default one.
    if (config && *config == newConfig)
        return;
    config = newConfig;
    const bool empty = config->deviceConfigs.isEmpty();
    ui->device_empty_label->setVisible(empty);
    ui->treeView->setVisible(!empty);
}

void HovThresholdDialog::showEvent(QShowEvent *event)
{
    ui->treeView->widenToAllColumns(this);
    QDialog::showEvent(event);
}

void HovThresholdDialog::setModel(HovThresholdModel *model)
{
    ui->treeView->setModel(model);
    ui->treeView->expandAndFitOnReset();
}
