/*
 * Shows the calibration model in a tree and turns button clicks into a start signal or a confirmed
 * clear. State changes and the stored remote flag decide which buttons are enabled.
 */
#include "CalibrationDialog.h"

#include "ui_CalibrationDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/confirmDestructive.h>
#include <qem-daq/gui/common/widthForAllColumns.h>

#include <QHeaderView>

CalibrationDialog::CalibrationDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::CalibrationDialog), model(new CalibrationModel(this))
{
    // Must come first: it creates the widgets used below and connects the on_..._clicked slots by
    // object name, so renaming a button or its slot breaks the link.
    ui->setupUi(this);
    ui->treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->treeView->header()->setStretchLastSection(false);
    ui->treeView->setModel(model);
    setSizeGripEnabled(true);
    // The dialog keeps room for every column whole, the threshold column last, as values arrive.
    connect(ui->treeView->header(), &QHeaderView::sectionResized, this, [this] {
        ui->treeView->setMinimumWidth(widthForAllColumns(ui->treeView, ui->treeView->header()));
    });
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

CalibrationDialog::~CalibrationDialog()
{
    // The widgets and the model are children of the dialog and are deleted by Qt; the Ui holder is
    // a plain object and needs this delete.
    delete ui;
}

QTreeView *CalibrationDialog::treeView() const
{
    return ui->treeView;
}

QPushButton *CalibrationDialog::calibrateButton() const
{
    return ui->pushButtonCalibrate;
}

QPushButton *CalibrationDialog::clearButton() const
{
    return ui->pushButtonClear;
}

void CalibrationDialog::reset()
{
    model->resetItems();
}

void CalibrationDialog::onFsmStateChange(const FsmState &state)
{
    // The flag is read here alone, which is why a peer that connects during Ready leaves the
    // button as it is until another state arrives.
    ui->pushButtonCalibrate->setEnabled(state == FsmState::Ready && !remoteConnected);
    ui->pushButtonClear->setEnabled(state == FsmState::Ready);
}

void CalibrationDialog::onRemoteStatusUpdated(const RemoteControlServerStatus &rcState)
{
    remoteConnected = rcState.connected;
}

void CalibrationDialog::on_pushButtonCalibrate_clicked()
{
    emit startCalibration();
}

QString CalibrationDialog::clearQuestion(const QStringList &boards)
{
    // One board gives "board A", two give "the 2 boards A, B". The caller asks nothing for an
    // empty list.
    const QString which = boards.size() == 1 ? tr("board %1").arg(boards.first())
                                             : tr("the %1 boards %2").arg(boards.size()).arg(boards.join(QStringLiteral(", ")));
    return tr("Clear the calibration of %1? This cannot be undone.").arg(which);
}

void CalibrationDialog::on_pushButtonClear_clicked()
{
    const QStringList boards = model->boardsToClear();
    // Without an enabled board nothing goes: nothing to ask.
    if (!boards.isEmpty()
        && !confirmDestructive(this, QStringLiteral("clearQuestion"), tr("Clear calibration"), clearQuestion(boards), tr("Clear")))
        return;
    // Also reached with no enabled board; the record then stays as it was, and the dispatcher
    // drops it as equal.
    model->clear();
}

void CalibrationDialog::on_pushButtonClose_clicked()
{
    close();
}
