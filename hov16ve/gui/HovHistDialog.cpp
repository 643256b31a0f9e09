#include "HovHistDialog.h"

#include "HovHistModel.h"
#include "HovHistView.h"
#include "ui_HovHistDialog.h"

#include <QPointer>

HovHistDialog::HovHistDialog(QWidget *parent) : QDialog(parent), ui(new Ui_HovHistDialog)
{
    ui->setupUi(this);
    connect(ui->pushButtonDefCh, &QPushButton::clicked, this, &HovHistDialog::resetConfigHistCh);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QWidget::hide);
}

HovHistDialog::~HovHistDialog()
{
    delete ui;
}

void HovHistDialog::setModel(HovHistModel *model)
{
    ui->treeViewHist->setModel(model);
    if (!model)
        return;
    const QPointer<HovHistView> view = ui->treeViewHist;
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
