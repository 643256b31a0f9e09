#pragma once
// Spin-box editors whose limits, base and suffix come from getParams(column).

#include "HovBaseDelegate.h"
#include "SpinBoxParams.h"

class HovSpinBoxDelegate : public HovBaseDelegate
{
    Q_OBJECT

public:
    using HovBaseDelegate::HovBaseDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Writes only a value that differs from the model's.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    virtual SpinBoxParams getParams(int column) const = 0;
};
