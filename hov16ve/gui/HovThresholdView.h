#pragma once
// Tree view of the threshold table with an open threshold spin box on every row; the editors are
// opened again after every model reset.

#include "HovEditorTreeView.h"

class HovThresholdDelegate;

class HovThresholdView : public HovEditorTreeView
{
public:
    explicit HovThresholdView(QWidget *parent = nullptr);
    ~HovThresholdView() override;

private:
    HovThresholdDelegate *thresholdDelegate;
};
