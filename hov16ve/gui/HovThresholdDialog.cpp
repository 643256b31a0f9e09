#include "HovThresholdDialog.h"

#include "HovThresholdModel.h"
#include "HovThresholdView.h"
#include "ui_HovThresholdDialog.h"

#include <QPointer>

HovThresholdDialog::HovThresholdDialog(QWidget *parent) : QDialog(parent), ui(new Ui_HovThresholdDialog)
{
    ui->setupUi(this);
}

HovThresholdDialog::~HovThresholdDialog()
{
    delete ui;
}

void HovThresholdDialog::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (config && *config == newConfig)
        return;
    config = newConfig;
    const bool empty = config->deviceConfigs.isEmpty();
    ui->device_empty_label->setVisible(empty);
    ui->treeView->setVisible(!empty);
}

void HovThresholdDialog::setModel(HovThresholdModel *model)
{
    ui->treeView->setModel(model);
    if (!model)
        return;
    const QPointer<HovThresholdView> view = ui->treeView;
    connect(
        model, &QAbstractItemModel::modelReset, model,
        [view, model] {
            if (!view)
                return;
            // Expanded first: the rows under a board count for the widths.
            view->expandAll();
            for (int column = 0; column < model->columnCount(); ++column)
                view->resizeColumnToContents(column);
        },
        Qt::DirectConnection);
}
