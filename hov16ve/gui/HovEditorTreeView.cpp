/*
 * Keeps persistent editors open in chosen columns of a tree. setModel() installs the column
 * delegates and listens for resets, and every reset leads to onModelReset(). That walks the rows
 * through addDelegate() at once when the view is visible, or leaves the work to showEvent(). The
 * editor columns have to be set before setModel(), which is where their delegates are installed.
 */
#include "HovEditorTreeView.h"

#include <qem-daq/gui/common/widthForAllColumns.h>
#include <qem-daq/gui/models/PersistentEditors.h>

#include <QHeaderView>
#include <QLayout>
#include <QPointer>

HovEditorTreeView::HovEditorTreeView(QWidget *parent) : QTreeView(parent) {}

HovEditorTreeView::~HovEditorTreeView() = default;

bool HovEditorTreeView::hasEditor(const QModelIndex &, int) const
{
    return true;
}

void HovEditorTreeView::setModel(QAbstractItemModel *model)
{
    if (QAbstractItemModel *old = this->model())
        disconnect(old, &QAbstractItemModel::modelReset, this, nullptr);
    QTreeView::setModel(model);
    for (const EditorColumn &editor : qAsConst(m_editorColumns))
        setItemDelegateForColumn(editor.column, editor.delegate);
    if (!model)
        return;
    // Connected after QTreeView::setModel(), so the base class handles a reset first and drops the
    // old editors before new ones are opened.
    connect(model, &QAbstractItemModel::modelReset, this, &HovEditorTreeView::onModelReset);
    // Rows the model already holds get their editors now.
    onModelReset();
}

void HovEditorTreeView::onModelReset()
{
    // Opening the editors costs milliseconds per row: a view not shown opens them when it is.
    m_editorsPending = !isVisible();
    if (!m_editorsPending) {
        addDelegate(QModelIndex());
        PersistentEditors::layOutRows(this);
    }
}

void HovEditorTreeView::showEvent(QShowEvent *event)
{
    if (m_editorsPending) {
        // Cleared so that hiding and showing again without a reset does not repeat the work.
        m_editorsPending = false;
        addDelegate(QModelIndex());
        PersistentEditors::layOutRows(this);
        for (int column = 0; column < header()->count(); ++column)
            resizeColumnToContents(column);
    }
    QTreeView::showEvent(event);
}

void HovEditorTreeView::addDelegate(const QModelIndex &index)
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    // An invalid index stands for the root, which has no cells of its own, only rows below it.
    if (index.isValid()) {
        for (const EditorColumn &editor : qAsConst(m_editorColumns)) {
            const int column = editor.column;
            if (!hasEditor(index, column))
                continue;
            const QModelIndex cell = index.column() == column ? index : index.sibling(index.row(), column);
            PersistentEditors::open(this, cell);
        }
    }
    // Child rows hang under column 0, so the walk goes down from there whichever column was passed
    // in.
    const QModelIndex first = index.isValid() ? index.sibling(index.row(), 0) : index;
    const int rows = m->rowCount(first);
    for (int row = 0; row < rows; ++row)
        addDelegate(m->index(row, 0, first));
}

void HovEditorTreeView::expandAndFitOnReset()
{
    QAbstractItemModel *model = this->model();
    if (!model)
        return;
    const QPointer<HovEditorTreeView> view = this;
    // The connection lives as long as the model, not the view, hence the guarded pointer. It
    // covers only the model set at the time of the call.
    connect(
        model, &QAbstractItemModel::modelReset, model,
        [view, model] {
            if (!view)
                return;
            // Expanded first, because the column fit measures only rows that are laid out.
            view->expandAll();
            for (int column = 0; column < model->columnCount(); ++column)
                view->resizeColumnToContents(column);
        },
        Qt::DirectConnection);
}

void HovEditorTreeView::widenToAllColumns(QWidget *dialog)
{
    for (int column = 0; column < header()->count(); ++column)
        resizeColumnToContents(column);
    // The view fills the dialog's layout across.
    const QMargins margins = dialog->layout() ? dialog->layout()->contentsMargins() : QMargins();
    const int wanted = widthForAllColumns(this, header()) + margins.left() + margins.right();
    // Only widens; a dialog already wide enough keeps its size.
    if (wanted > dialog->width())
        dialog->resize(wanted, dialog->height());
}
