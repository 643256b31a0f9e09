/*
 * Shows a Gix40LvdsModel in a tree, passes new configurations down to it and forwards its edits
 * through the widget's own configChanged signal.
 */
#include "Gix40LvdsWidget.h"

#include "Gix40LvdsModel.h"

#include <QDebug>
#include <QTreeView>

Gix40LvdsWidget::Gix40LvdsWidget(QWidget *parent) : ConfigTreeWidget(parent), m_model(new Gix40LvdsModel(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Gix40LvdsWidget"));
    setTreeModel(m_model, {Gix40LvdsModel::ShaperColumn});
    connect(m_model, &Gix40LvdsModel::configChanged, this, &Gix40LvdsWidget::configChanged);
    // Hidden after setTreeModel, because the view has no columns to hide before it has a model.
    treeView()->setColumnHidden(Gix40LvdsModel::DecDesResetColumn, true);
}

Gix40LvdsWidget::~Gix40LvdsWidget() = default;

void Gix40LvdsWidget::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig)
{
    // An equal configuration stops here and does not reach the model.
    if (newConfig == config)
        return;
    config = newConfig;
    m_model->setConfig(key, newConfig);
}

void Gix40LvdsWidget::addDelegate(const QModelIndex &index)
{
    qInfo().noquote() << QStringLiteral("void Gix40LvdsWidget::addDelegate(const QModelIndex&)") << index.data().toString();
    ConfigTreeWidget::addDelegate(index);
}
