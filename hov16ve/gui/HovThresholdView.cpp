#include "HovThresholdView.h"

#include "HovPersistentEditor.h"

#include "HovThresholdDelegate.h"


namespace {
constexpr int ThresholdColumn = 1;
}

HovThresholdView::HovThresholdView(QWidget *parent)
    : QTreeView(parent), thresholdDelegate(new HovThresholdDelegate(this))
{}

HovThresholdView::~HovThresholdView() = default;

void HovThresholdView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, &QAbstractItemModel::modelReset, this, nullptr);
    QTreeView::setModel(model);
    setItemDelegateForColumn(ThresholdColumn, thresholdDelegate);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelReset, this, &HovThresholdView::onModelReset);
    // Rows the model already holds get their editors now.
    onModelReset();
}

void HovThresholdView::openEditor(const QModelIndex &cell)
{
    openPersistentEditorUnselected(this, cell);
}

void HovThresholdView::onModelReset()
{
    addDelegate(QModelIndex());
}

void HovThresholdView::addDelegate(const QModelIndex &index)
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    if (index.isValid()) {
        const QModelIndex cell = index.column() == ThresholdColumn ? index : index.sibling(index.row(), ThresholdColumn);
        if (cell.isValid() && !isPersistentEditorOpen(cell))
            openEditor(cell);
    }
    const QModelIndex first = index.isValid() ? index.sibling(index.row(), 0) : index;
    const int rows = m->rowCount(first);
    for (int row = 0; row < rows; ++row)
        addDelegate(m->index(row, 0, first));
}
