#pragma once
// The tree plumbing shared by the counter unit's board tables: a root item with one item per board
// and one per row below it; the models add their columns and data.

#include "HovModelItem.h"

#include <QAbstractItemModel>

class HovTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit HovTreeModel(QObject *parent = nullptr);
    ~HovTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;

protected:
    HovModelItem *itemOf(const QModelIndex &index) const;

    HovModelItem *rootItem;
};
