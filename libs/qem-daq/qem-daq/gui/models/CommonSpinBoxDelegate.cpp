#include "CommonSpinBoxDelegate.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QLineEdit>
#include <QSignalBlocker>

CommonSpinBoxDelegate::CommonSpinBoxDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

CommonSpinBoxDelegate::~CommonSpinBoxDelegate() = default;

QWidget *CommonSpinBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (!index.data(Qt::EditRole).isValid())
        return nullptr;
    auto *spin = new HeldValueSpinBox(parent);
    spin->setFrame(false);
    spin->setRange(0, qMax(0, index.data(Qt::UserRole).toInt()));
    spin->setEnabled(index.flags() & Qt::ItemIsEnabled);
    EditorWheelGuard::guard(spin);
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, spin] {
        emit const_cast<CommonSpinBoxDelegate *>(this)->commitData(spin);
    });
    return spin;
}

void CommonSpinBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spin = qobject_cast<HeldValueSpinBox *>(editor);
    if (!spin)
        return;
    // A refresh from the model is not an edit.
    const QSignalBlocker blocker(spin);
    spin->showHeld(index.data(Qt::EditRole).toLongLong());
    spin->setEnabled(index.flags() & Qt::ItemIsEnabled);
    // The cell shows its value, not a selection waiting to be typed over.
    if (auto *line = spin->findChild<QLineEdit *>())
        line->deselect();
}

void CommonSpinBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *spin = qobject_cast<HeldValueSpinBox *>(editor);
    if (!spin)
        return;
    spin->interpretText();
    // The value is committed when finished and again when the editor loses focus: write it once;
    // a held value still on show is not written back.
    if (spin->heldValue() != index.data(Qt::EditRole).toLongLong())
        model->setData(index, spin->value(), Qt::EditRole);
}

void CommonSpinBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
