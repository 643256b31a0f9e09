/*
 * Gives five columns of the histogram tree their editors, one delegate for four of them and a
 * separate one for the type, and leaves out cells by row kind.
 */
#include "HovHistView.h"

#include "HovHistDelegate.h"
#include "HovHistTypeDelegate.h"

#include <QHeaderView>

namespace {
// Both must equal the places of Ch and Type in HovHistColumns.
constexpr int ChColumn = 6;
constexpr int TypeColumn = 8;
} // namespace

HovHistView::HovHistView(QWidget *parent)
    : HovEditorTreeView(parent), histDelegate(new HovHistDelegate(this)), typeDelegate(new HovHistTypeDelegate(this))
{
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setEditorColumns({{4, histDelegate}, {TypeColumn, typeDelegate}, {5, histDelegate}, {ChColumn, histDelegate},
                      {7, histDelegate}});
}

HovHistView::~HovHistView() = default;

bool HovHistView::hasEditor(const QModelIndex &index, int column) const
{
    if (column == ChColumn && !index.parent().isValid())
        return false;
    // Children hang off column 0, so that sibling is asked.
    return !(column == TypeColumn && model()->hasChildren(index.sibling(index.row(), 0)));
}
