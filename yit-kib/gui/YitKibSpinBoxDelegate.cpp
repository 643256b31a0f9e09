/*
 * Carries values both ways between the channel table's cells and their spin boxes. The cell's
 * roles set a box's maximum, enabled state and value; a change in the box returns through
 * dataChanged, a one-shot timer, commitData and finally setModelData. The delegate keeps a single
 * pending editor for all its cells, so at most one commit waits at a time.
 */
#include "YitKibSpinBoxDelegate.h"

#include "YitKibDeviceChModel.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QSignalBlocker>
#include <QTimer>

void setSpinBoxEnabled(HeldValueSpinBox *box, const QModelIndex &index)
{
    box->setEnabled(index.data(YitKibDeviceChModel::EditorEnabledRole).toBool());
}

void setSpinBoxMaximum(HeldValueSpinBox *box, const QModelIndex &index)
{
    box->setMaximum(index.data(YitKibDeviceChModel::MaximumRole).toInt());
}

void setSpinBoxValue(HeldValueSpinBox *box, const QModelIndex &index)
{
    box->showHeld(index.data(Qt::EditRole).toLongLong());
}

YitKibSpinBoxDelegate::YitKibSpinBoxDelegate(QObject *parent) : QItemDelegate(parent), commitTimer(new QTimer(this))
{
    commitTimer->setSingleShot(true);
    commitTimer->setInterval(1);
    connect(commitTimer, &QTimer::timeout, this, &YitKibSpinBoxDelegate::flushCommitData);
}

YitKibSpinBoxDelegate::~YitKibSpinBoxDelegate() = default;

QWidget *YitKibSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *box = new HeldValueSpinBox(parent);
    setSpinBoxMaximum(box, index);
    setSpinBoxEnabled(box, index);
    setSpinBoxValue(box, index);
    box->setGroupSeparatorShown(true);
    EditorWheelGuard::guard(box);
    // Connected after the box is filled, so the initial value does not queue a commit.
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &YitKibSpinBoxDelegate::dataChanged);
    return box;
}

void YitKibSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<HeldValueSpinBox *>(editor);
    if (!box)
        return;
    // Without the blocker, a refresh from the model would emit valueChanged and be queued as an
    // edit.
    const QSignalBlocker blocker(box);
    // The after-time limit follows the trigger delay.
    if (index.column() == YitKibDeviceChModel::ColAfterTime)
        setSpinBoxMaximum(box, index);
    setSpinBoxEnabled(box, index);
    setSpinBoxValue(box, index);
}

void YitKibSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<HeldValueSpinBox *>(editor);
    if (!box)
        return;
    // Takes in typed text the box has not parsed yet, so the comparison below sees it.
    box->interpretText();
    // A held value still on show is not written back.
    if (box->heldValue() != index.data(Qt::EditRole).toLongLong())
        model->setData(index, box->value(), Qt::EditRole);
}

void YitKibSpinBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

void YitKibSpinBoxDelegate::dataChanged()
{
    QObject *editor = sender();
    // The value is read when the commit runs: 1, 12 and 120 entered before the timeout give one
    // commit, of 120.
    if (editor == pendingEditor)
        return;
    if (pendingEditor) {
        if (auto *widget = qobject_cast<QWidget *>(pendingEditor.data()))
            emit commitData(widget);
        pendingEditor = nullptr;
    }
    pendingEditor = editor;
    commitTimer->start();
}

void YitKibSpinBoxDelegate::flushCommitData()
{
    // The QPointer turns null if the editor is destroyed before the timeout.
    if (!pendingEditor)
        return;
    QObject *editor = pendingEditor;
    // Cleared before the emit, so a change raised during the commit is queued again instead of
    // being dropped as already pending.
    pendingEditor = nullptr;
    if (auto *widget = qobject_cast<QWidget *>(editor))
        emit commitData(widget);
}
