#pragma once
// Tree view of the histogram table whose edit cells keep their editors open: look-up tables and
// slice time on every row, channel and type on histogram rows. Editors are opened again after
// every model reset.

#include "HovEditorTreeView.h"

class HovHistDelegate;
class HovHistTypeDelegate;

class HovHistView : public HovEditorTreeView
{
public:
    explicit HovHistView(QWidget *parent = nullptr);
    ~HovHistView() override;

protected:
    bool hasEditor(const QModelIndex &index, int column) const override;

private:
    HovHistDelegate *histDelegate;
    HovHistTypeDelegate *typeDelegate;
};
