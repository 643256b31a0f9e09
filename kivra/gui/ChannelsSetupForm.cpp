/*
 * Joins one channel model to the form's tree view and hands both out through accessors, so that
 * other code can connect them. The dialog keeps no channel settings itself.
 */
#include "ChannelsSetupForm.h"
#include "ui_ChannelsSetupForm.h"

#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QEvent>

ChannelsSetupForm::ChannelsSetupForm(QWidget *parent)
    : QDialog(parent), ui(new Ui::ChannelsSetupForm), model(new DeviceChModel(this))
{
    ui->setupUi(this);
    ui->deviceTreeView->setTreeModel(model);
    // Every board opens to its channels (64 per board), each with its own enable.
    ui->deviceTreeView->setseparateChEn(true);
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

ChannelsSetupForm::~ChannelsSetupForm()
{
    // Only the form object needs deleting here; the model is a child of the dialog and goes with
    // it.
    delete ui;
}

DeviceChTreeView *ChannelsSetupForm::deviceTreeView() const
{
    return ui->deviceTreeView;
}

void ChannelsSetupForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, so the title is looked up
    // again.
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Channels setup"));
}
