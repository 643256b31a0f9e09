#pragma once
// Tree view of the threshold table with an open threshold spin box on every row; the editors are
// opened again after every model reset.

#include <QTreeView>

class HovThresholdDelegate;

class HovThresholdView : public QTreeView
{
public:
    explicit HovThresholdView(QWidget *parent = nullptr);
    ~HovThresholdView() override;

    void setModel(QAbstractItemModel *model) override;

    void addDelegate(const QModelIndex &index);
    void onModelReset();

private:
    void openEditor(const QModelIndex &cell);

    HovThresholdDelegate *thresholdDelegate;
};
