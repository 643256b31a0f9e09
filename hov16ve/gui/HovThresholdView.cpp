/*
 * Opens threshold editors in one column of the tree; the column constant here must match
 * ThresholdColumn in HovThresholdModel.
 */
#include "HovThresholdView.h"

#include "HovThresholdDelegate.h"

namespace {
constexpr int ThresholdColumn = 1;
}

HovThresholdView::HovThresholdView(QWidget *parent)
    : HovEditorTreeView(parent), thresholdDelegate(new HovThresholdDelegate(this))
{
    setEditorColumns({{ThresholdColumn, thresholdDelegate}});
}

HovThresholdView::~HovThresholdView() = default;
