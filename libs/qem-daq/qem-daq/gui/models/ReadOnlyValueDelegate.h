#pragma once
// Draws a cell that shows a value (no check box, no editor) in the normal colours even while its
// model has locked editing (the item not enabled): live values such as link states and counters
// stay legible during a run. Editing stays locked: the delegate draws, it does not change flags.

#include <QStyledItemDelegate>

class ReadOnlyValueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ReadOnlyValueDelegate(QObject *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
