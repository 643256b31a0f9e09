#include "WoxKibChWidget.h"

#include "WoxKibChModel.h"

WoxKibChWidget::WoxKibChWidget(QWidget *parent) : ConfigTreeWidget(parent), m_model(new WoxKibChModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WoxKibChWidget"));
    setTreeModel(m_model, {LinkChannelTreeModel::ProgramColumn1, LinkChannelTreeModel::ProgramColumn2});
}

WoxKibChWidget::~WoxKibChWidget() = default;
