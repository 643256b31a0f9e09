/*
 * Edits a yes/no cell through a combo box with two entries. Their order matters: setEditorData
 * selects by position, 1 for true, while setModelData reads the bool stored with the chosen entry.
 */
#include "HovHistTypeDelegate.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QComboBox>

QWidget *HovHistTypeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *comboBox = new QComboBox(parent);
    comboBox->addItem(tr("Interval"), false);
    comboBox->addItem(tr("Width"), true);
    EditorWheelGuard::guard(comboBox);
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HovBaseDelegate::dataChanged);
    return comboBox;
}

void HovHistTypeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *comboBox = qobject_cast<QComboBox *>(editor);
    if (!comboBox)
        return;
    // Selecting an entry here would otherwise emit dataChanged as if the operator had chosen it.
    const QSignalBlocker blocker(comboBox);
    comboBox->setCurrentIndex(index.data(Qt::EditRole).toBool() ? 1 : 0);
}

void HovHistTypeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *comboBox = qobject_cast<QComboBox *>(editor);
    if (!comboBox || !model)
        return;
    const bool value = comboBox->currentData().toBool();
    // An unchanged choice makes no setData call.
    if (value != model->data(index, Qt::EditRole).toBool())
        model->setData(index, value, Qt::EditRole);
}
