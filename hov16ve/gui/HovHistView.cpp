#include "HovHistView.h"

#include "HovHistDelegate.h"
#include "HovHistTypeDelegate.h"
#include "HovPersistentEditor.h"

#include <QHeaderView>

namespace {
constexpr int EditorColumns[] = {4, 8, 5, 6, 7};
constexpr int ChColumn = 6;
constexpr int TypeColumn = 8;
} // namespace

HovHistView::HovHistView(QWidget *parent)
    : QTreeView(parent), histDelegate(new HovHistDelegate(this)), typeDelegate(new HovHistTypeDelegate(this))
{
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

HovHistView::~HovHistView() = default;

void HovHistView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, &QAbstractItemModel::modelReset, this, nullptr);
    QTreeView::setModel(model);
    for (int column : EditorColumns)
        setItemDelegateForColumn(column, histDelegate);
    setItemDelegateForColumn(TypeColumn, typeDelegate);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &HovHistView::onModelReset);
    // Rows the model already holds get their editors now.
    onModelReset();
}

void HovHistView::openEditor(const QModelIndex &cell)
{
    openPersistentEditorUnselected(this, cell);
}

void HovHistView::onModelReset()
{
    addDelegate(QModelIndex());
}

void HovHistView::addDelegate(const QModelIndex &index)
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    if (index.isValid()) {
        for (int column : EditorColumns) {
            if (column == ChColumn && !index.parent().isValid())
                continue;
            if (column == TypeColumn && m->hasChildren(index.sibling(index.row(), 0)))
                continue;
            const QModelIndex cell = index.column() == column ? index : index.sibling(index.row(), column);
            if (cell.isValid() && !isPersistentEditorOpen(cell))
                openEditor(cell);
        }
    }
    const QModelIndex first = index.isValid() ? index.sibling(index.row(), 0) : index;
    const int rows = m->rowCount(first);
    for (int row = 0; row < rows; ++row)
        addDelegate(m->index(row, 0, first));
}
