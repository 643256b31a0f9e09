#pragma once
// Tree view of the histogram table whose edit cells keep their editors open: look-up tables and
// slice time on every row, channel and type on histogram rows. Editors are opened again after
// every model reset.

#include <QTreeView>

class HovHistDelegate;
class HovHistTypeDelegate;

class HovHistView : public QTreeView
{
public:
    explicit HovHistView(QWidget *parent = nullptr);
    ~HovHistView() override;

    void setModel(QAbstractItemModel *model) override;

    // Opens the editors of `index`'s row (when valid) and of every row below it.
    void addDelegate(const QModelIndex &index);
    void onModelReset();

private:
    void openEditor(const QModelIndex &cell);

    HovHistDelegate *histDelegate;
    HovHistTypeDelegate *typeDelegate;
};
