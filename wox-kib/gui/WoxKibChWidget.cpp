#include "WoxKibChWidget.h"

#include "WoxKibChModel.h"

// The counters panel is narrower than the tree's columns: the channel names stay in view.
WoxKibChWidget::WoxKibChWidget(QWidget *parent)
    : ConfigTreeWidget(parent, FirstColumn::StaysInPlace), m_model(new WoxKibChModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WoxKibChWidget"));
    setTreeModel(m_model, {LinkChannelTreeModel::ProgramColumn1, LinkChannelTreeModel::ProgramColumn2});
}

WoxKibChWidget::~WoxKibChWidget() = default;
