/*
 * Hosts a tree view whose editor columns hold spin boxes that stay open. setTreeModel attaches the
 * model and remembers those columns; each modelReset then leads to onModelReset, which walks the
 * tree with addDelegate to open the editors, expands the rows and fits the columns. sizeHint turns
 * the column widths into the width the widget asks for, and is queried again when a header section
 * is resized.
 */
#include "ConfigTreeWidget.h"

#include "CommonSpinBoxDelegate.h"
#include "FrozenColumnTreeView.h"
#include "PersistentEditors.h"
#include "ReadOnlyValueDelegate.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/common/widthForAllColumns.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

ConfigTreeWidget::ConfigTreeWidget(QWidget *parent, FirstColumn firstColumn)
    : QWidget(parent), m_layout(new QVBoxLayout(this)),
      m_treeView(firstColumn == FirstColumn::StaysInPlace ? new FrozenColumnTreeView(this) : new QTreeView(this)),
      m_delegate(new CommonSpinBoxDelegate(this))
{
    resize(400, 300);
    setWindowTitle(QStringLiteral("Form"));
    m_layout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_layout->addWidget(m_treeView);
    // Live values stay legible while the model locks editing during a run.
    m_treeView->setItemDelegate(new ReadOnlyValueDelegate(m_treeView));
}

ConfigTreeWidget::~ConfigTreeWidget() = default;

void ConfigTreeWidget::setTreeModel(QAbstractItemModel *model, const QList<int> &editorColumns)
{
    m_editorColumns = editorColumns;
    m_treeView->setModel(model);
    // Connected after setModel, because slots run in connection order: the view handles the reset
    // first and drops its old editors, then onModelReset opens new ones. No editor is opened by
    // setTreeModel itself.
    connect(model, &QAbstractItemModel::modelReset, this, &ConfigTreeWidget::onModelReset);
    // A delegate set for a column takes precedence over the view's general one, so
    // ReadOnlyValueDelegate keeps drawing the other columns.
    for (int column : editorColumns)
        m_treeView->setItemDelegateForColumn(column, m_delegate);
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The columns widen as the boards report: a window that follows its contents makes room.
    connect(m_treeView->header(), &QHeaderView::sectionResized, this, &QWidget::updateGeometry, Qt::UniqueConnection);
}

QSize ConfigTreeWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    const QHeaderView *header = m_treeView->header();
    // The tree view's own hint (indentation, open editors) through the public interface.
    const QAbstractItemView *view = m_treeView;
    // Each visible column counts with the wider of its header and its cells.
    int columns = 0;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            columns += qMax(header->sectionSizeHint(column), view->sizeHintForColumn(column));
    const QMargins margins = m_layout->contentsMargins();
    // The columns as they are laid out, when wider than their hints (editors open in them).
    const int width = std::max(columns + 2 * m_treeView->frameWidth() + m_treeView->verticalScrollBar()->sizeHint().width(),
                               widthForAllColumns(m_treeView, header))
        + margins.left() + margins.right();
    // With column hints totalling 200, a frame of 1 and a scroll bar of 15, the sum is 217; if the
    // laid-out columns need 230, that wins, and margins of 9 on both sides make 248.
    hint.setWidth(qMax(hint.width(), width));
    return hint;
}

void ConfigTreeWidget::updateRemoteBlocking(bool) {}

void ConfigTreeWidget::onFsmStateChange(const FsmState &state)
{
    setEnabled(state == FsmState::Error || state == FsmState::Ready || Globals::instance().editAnyState);
}

void ConfigTreeWidget::addDelegate(const QModelIndex &index)
{
    QAbstractItemModel *model = m_treeView->model();
    // The invalid index stands for the root, which has no cells to edit; the walk below still
    // visits its rows.
    if (index.isValid() && index.model() == model)
        for (int column : qAsConst(m_editorColumns))
            PersistentEditors::open(m_treeView, index.sibling(index.row(), column));
    // Child rows hang from column 0, so an index in another column is first moved there; otherwise
    // rowCount would report no children.
    const QModelIndex first = index.sibling(index.row(), 0);
    for (int row = 0; row < model->rowCount(index.isValid() ? first : QModelIndex()); ++row)
        addDelegate(model->index(row, 0, index.isValid() ? first : QModelIndex()));
}

void ConfigTreeWidget::onModelReset()
{
    // The order matters: the editors are opened and the rows expanded before the columns are
    // resized, because the view measures a column by the rows it has laid out and the editors in
    // them.
    addDelegate(QModelIndex());
    PersistentEditors::layOutRows(m_treeView);
    m_treeView->expandAll();
    updateGeometry();
    for (int column : qAsConst(m_editorColumns))
        m_treeView->resizeColumnToContents(column);
}
