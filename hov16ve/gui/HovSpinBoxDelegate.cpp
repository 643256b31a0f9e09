/*
 * Creates spin-box editors for table cells and moves values between them and the model: the
 * column's parameters shape the editor, showHeld fills it, and setModelData writes back a changed
 * value.
 */
#include "HovSpinBoxDelegate.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/showHexadecimal.h>

QWidget *HovSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *spinBox = new HeldValueSpinBox(parent);
    const SpinBoxParams params = getParams(index.column());
    spinBox->setSingleStep(params.step);
    if (params.base == 16)
        showHexadecimal(spinBox);
    else
        spinBox->setDisplayIntegerBase(params.base);
    spinBox->setGroupSeparatorShown(params.groupSeparator);
    spinBox->setSuffix(params.suffix);
    spinBox->setRange(params.min, params.max);
    spinBox->showHeld(index.data(Qt::EditRole).toLongLong());
    EditorWheelGuard::guard(spinBox);
    // Connected after the value is in place, so filling a new editor does not emit dataChanged.
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &HovBaseDelegate::dataChanged);
    return spinBox;
}

void HovSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<HeldValueSpinBox *>(editor);
    if (!spinBox)
        return;
    spinBox->showHeld(index.data(Qt::EditRole).toLongLong());
}

void HovSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<HeldValueSpinBox *>(editor);
    if (!spinBox || !model)
        return;
    // Takes in typed text that the spin box has not yet turned into its value.
    spinBox->interpretText();
    // A held value still on show is not written back.
    const qint64 value = spinBox->heldValue();
    // The comparison is done in 64 bits, while the value written is the spin box's int.
    if (value != model->data(index, Qt::EditRole).toLongLong())
        model->setData(index, spinBox->value(), Qt::EditRole);
}
