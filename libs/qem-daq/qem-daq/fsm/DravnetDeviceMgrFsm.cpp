/*
 * Stores a sequence number and appends it to the logged inputs; no transition here depends on it,
 * so setting it schedules no pass.
 */
#include "DravnetDeviceMgrFsm.h"

DravnetDeviceMgrFsm::DravnetDeviceMgrFsm(QObject *parent) : DeviceMgrFsm(parent) {}

DravnetDeviceMgrFsm::~DravnetDeviceMgrFsm() = default;

void DravnetDeviceMgrFsm::setDravnetSeqNum(int seqNum)
{
    m_dravnetSeqNum = seqNum;
}

QStringList DravnetDeviceMgrFsm::inputDescription() const
{
    return DeviceMgrFsm::inputDescription() << QStringLiteral("data-stream sequence number: %1").arg(m_dravnetSeqNum);
}
