#pragma once
// A spin-box editor for tree and table models: the value comes from and goes back through
// Qt::EditRole, the maximum from Qt::UserRole (0 is the minimum); every change of the value is
// handed to the model at once, so persistent editors act like cells. Indexes without an EditRole
// value get no editor.

#include <QStyledItemDelegate>

class CommonSpinBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CommonSpinBoxDelegate(QObject *parent = nullptr);
    ~CommonSpinBoxDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
