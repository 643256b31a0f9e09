#pragma once
// The state machine of a program whose boards send data streams: it also keeps the sequence
// number that the next reset of the streams uses.

#include "DeviceMgrFsm.h"

class DravnetDeviceMgrFsm : public DeviceMgrFsm
{
    Q_OBJECT

public:
    explicit DravnetDeviceMgrFsm(QObject *parent = nullptr);
    ~DravnetDeviceMgrFsm() override;

    int dravnetSeqNum() const { return m_dravnetSeqNum; }

public slots:
    void setDravnetSeqNum(int seqNum);

protected:
    QStringList inputDescription() const override;

private:
    int m_dravnetSeqNum = 0;
};
