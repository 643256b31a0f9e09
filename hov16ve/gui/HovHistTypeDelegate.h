/*
 * Presents a bool cell as a choice of two by overriding the editor steps of its base: building the
 * editor, filling it and writing it back.
 */
#pragma once
// The histogram type editor: "Interval" (false) or "Width" (true).

#include "HovBaseDelegate.h"

class HovHistTypeDelegate : public HovBaseDelegate
{
    Q_OBJECT

public:
    using HovBaseDelegate::HovBaseDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};
