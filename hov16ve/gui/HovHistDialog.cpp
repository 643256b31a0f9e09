/*
 * Hosts the histogram table and passes the default-channel button on as the resetConfigHistCh
 * signal, leaving the change itself to the receiver. Accepting only hides the dialog, so it can be
 * shown again with the same model.
 */
#include "HovHistDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include "HovHistModel.h"
#include "HovHistView.h"
#include "ui_HovHistDialog.h"

HovHistDialog::HovHistDialog(QWidget *parent) : QDialog(parent), ui(new Ui_HovHistDialog)
{
    ui->setupUi(this);
    connect(ui->pushButtonDefCh, &QPushButton::clicked, this, &HovHistDialog::resetConfigHistCh);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QWidget::hide);
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

HovHistDialog::~HovHistDialog()
{
    delete ui;
}

void HovHistDialog::showEvent(QShowEvent *event)
{
    ui->treeViewHist->widenToAllColumns(this);
    QDialog::showEvent(event);
}

void HovHistDialog::setModel(HovHistModel *model)
{
    ui->treeViewHist->setModel(model);
    // Has to follow setModel(), since it connects to the model the view holds at that moment.
    ui->treeViewHist->expandAndFitOnReset();
}
