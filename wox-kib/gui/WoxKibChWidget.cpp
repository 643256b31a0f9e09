#include "WoxKibChWidget.h"

#include "WoxKibChModel.h"
#include "ui_WoxKibChWidget.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/CommonSpinBoxDelegate.h>

#include <QHeaderView>

WoxKibChWidget::WoxKibChWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::WoxKibChWidget), m_model(new WoxKibChModel(this)),
      m_delegate(new CommonSpinBoxDelegate(this))
{
    ui->setupUi(this);
    ui->treeView->setModel(m_model);
    connect(m_model, &QAbstractItemModel::modelReset, this, &WoxKibChWidget::onModelReset);
    ui->treeView->setItemDelegateForColumn(LinkChannelTreeModel::ProgramColumn1, m_delegate);
    ui->treeView->setItemDelegateForColumn(LinkChannelTreeModel::ProgramColumn2, m_delegate);
    ui->treeView->header()->setStretchLastSection(false);
    ui->treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

WoxKibChWidget::~WoxKibChWidget()
{
    delete ui;
}

void WoxKibChWidget::updateRemoteBlocking(bool) {}

void WoxKibChWidget::onFsmStateChange(FsmState state)
{
    setEnabled(state == FsmState::Error || state == FsmState::Ready || Globals::instance().editAnyState);
}

void WoxKibChWidget::addDelegate(const QModelIndex &index)
{
    if (index.isValid() && index.model() == m_model) {
        for (int column : {int(LinkChannelTreeModel::ProgramColumn1), int(LinkChannelTreeModel::ProgramColumn2)}) {
            const QModelIndex cell = index.column() == column ? index : index.sibling(index.row(), column);
            if (!ui->treeView->isPersistentEditorOpen(cell))
                ui->treeView->openPersistentEditor(cell);
        }
    }
    const QModelIndex parent = index.isValid() ? index.sibling(index.row(), 0) : QModelIndex();
    for (int row = 0; row < m_model->rowCount(parent); ++row)
        addDelegate(m_model->index(row, 0, parent));
}

void WoxKibChWidget::onModelReset()
{
    addDelegate(QModelIndex());
    ui->treeView->expandAll();
    updateGeometry();
    ui->treeView->resizeColumnToContents(LinkChannelTreeModel::ProgramColumn1);
    ui->treeView->resizeColumnToContents(LinkChannelTreeModel::ProgramColumn2);
}
