/*
 * Assigns each of the form's two TTL editors its kind of unit and gives access to them for wiring.
 */
#include "GixTtlIoDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include "GixTtlIoWidget.h"
#include "WoxGixDevice.h"
#include "ui_GixTtlIoDialog.h"

GixTtlIoDialog::GixTtlIoDialog(QWidget *parent) : QDialog(parent), ui(new Ui::GixTtlIoDialog)
{
    ui->setupUi(this);
    // The editors start with kind 0, so the kind has to be set before configurations or start-up
    // settings reach them.
    ui->widget40Lvds->setDeviceKind(WoxGixDevice::Gix40LvdsKind);
    ui->widget16Sfp->setDeviceKind(WoxGixDevice::Gix16SfpKind);
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

GixTtlIoDialog::~GixTtlIoDialog()
{
    delete ui;
}

GixTtlIoWidget *GixTtlIoDialog::widget40Lvds() const
{
    return ui->widget40Lvds;
}

GixTtlIoWidget *GixTtlIoDialog::widget16Sfp() const
{
    return ui->widget16Sfp;
}
