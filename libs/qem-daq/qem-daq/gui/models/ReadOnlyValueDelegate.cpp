#include "ReadOnlyValueDelegate.h"

ReadOnlyValueDelegate::ReadOnlyValueDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void ReadOnlyValueDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A check box is a setting: it shows that it is locked. A value is only read.
    if (!(option->features & QStyleOptionViewItem::HasCheckIndicator)) {
        option->state |= QStyle::State_Enabled;
    }
}
