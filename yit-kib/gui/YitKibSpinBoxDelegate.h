#pragma once
// The spin box that stays open in every numeric cell of the channel table. A typed value is
// committed 1 ms after the last keystroke; switching to another spin box commits the previous one
// first.

#include <QItemDelegate>
#include <QPointer>

class HeldValueSpinBox;
class QTimer;

// The editor's enabled state, maximum and value from the cell's data.
void setSpinBoxEnabled(HeldValueSpinBox *box, const QModelIndex &index);
void setSpinBoxMaximum(HeldValueSpinBox *box, const QModelIndex &index);
void setSpinBoxValue(HeldValueSpinBox *box, const QModelIndex &index);

class YitKibSpinBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit YitKibSpinBoxDelegate(QObject *parent = nullptr);
    ~YitKibSpinBoxDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QTimer *commitTimer;
    QPointer<QObject> pendingEditor;

public slots:
    void dataChanged();
    void flushCommitData();
};
