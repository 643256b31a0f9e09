#include "HovSpinBoxDelegate.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QSpinBox>

QWidget *HovSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *spinBox = new QSpinBox(parent);
    const SpinBoxParams params = getParams(index.column());
    spinBox->setSingleStep(params.step);
    spinBox->setDisplayIntegerBase(params.base);
    spinBox->setGroupSeparatorShown(params.groupSeparator);
    spinBox->setSuffix(params.suffix);
    spinBox->setMaximum(params.max);
    spinBox->setMinimum(params.min);
    spinBox->setValue(index.data(Qt::EditRole).toInt());
    EditorWheelGuard::guard(spinBox);
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &HovBaseDelegate::dataChanged);
    return spinBox;
}

void HovSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QSpinBox *>(editor);
    if (!spinBox)
        return;
    const QSignalBlocker blocker(spinBox);
    spinBox->setValue(index.data(Qt::EditRole).toInt());
}

void HovSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *spinBox = qobject_cast<QSpinBox *>(editor);
    if (!spinBox || !model)
        return;
    spinBox->interpretText();
    const int value = spinBox->value();
    if (value != model->data(index, Qt::EditRole).toInt())
        model->setData(index, value, Qt::EditRole);
}
