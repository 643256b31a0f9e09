/*
 * Fans each status out to the program's model first and then to the base table; within one thread,
 * Qt runs the connections in the order they were made.
 */
#include "AdcStatusWidget.h"

#include "AdcStatusTableModel.h"

AdcStatusWidget::AdcStatusWidget(QWidget *parent)
    : DeviceStatusTableViewFancy(parent), m_adcModel(new AdcStatusTableModel(this))
{
    connect(this, &DeviceStatusTableView::setDeviceList, m_adcModel, &AdcStatusTableModel::setDeviceList);
    connect(this, &AdcStatusWidget::setAdcStatus, m_adcModel, &AdcStatusTableModel::updateAdcStatus);
    connect(this, &AdcStatusWidget::setAdcStatus, this, &DeviceStatusTableView::setStatus);
    addSourceModel(m_adcModel);
}

AdcStatusWidget::~AdcStatusWidget() = default;
