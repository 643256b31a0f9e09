/*
 * Connects the tree view to a Gix16SfpModel that the widget owns, with ProgramColumn2 as the
 * editor column.
 */
#include "Gix16SfpWidget.h"

#include "Gix16SfpModel.h"

Gix16SfpWidget::Gix16SfpWidget(QWidget *parent) : ConfigTreeWidget(parent), m_model(new Gix16SfpModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Gix16SfpWidget"));
    setTreeModel(m_model, {Gix16SfpModel::ProgramColumn2});
}

Gix16SfpWidget::~Gix16SfpWidget() = default;
