#pragma once
// The data-stream companion of a trigger/readout controller: owns the board object, keeps the
// board's last status and, once per spill event, adds a compact JSON status record to the board's
// data stream. A spill event is a new spill count, a new last-spill time, or entering or leaving
// phase 4 (in spill); its record waits until the White Rabbit status holds saved time codes 0, 2
// and 3.

#include "YitKibStatus.h"

#include <qem-daq/device/DravnetVuskDevGlobal.h>

#include <QByteArray>
#include <QJsonObject>

class KibDevice;

// The channels every counter array of the record holds.
constexpr int SpillRecordChannels = 16;

// Whether `status` is a spill event after `last`, or a record is still pending.
bool isSpillEventDue(const YitKibStatus &last, const YitKibStatus &status, bool recordPending);
// White Rabbit status present with saved time codes 0, 2 and 3 all set.
bool hasSavedTimeCodes(const ModularDeviceStatus &status);
// One key "<n>: <name>" per counter number n of an input table, each with the counts of channels
// 0 to 15.
QJsonObject getInputObject(const BaseDevCounters &table);
// The compact JSON record {"status":{"runTime":{...}}} of `status`, made at appTime (seconds since
// 1970-01-01 UTC).
QByteArray makeSpillStatusRecord(const YitKibStatus &status, qint64 appTime);

class KibDeviceGlobal : public DravnetVuskDevGlobal
{
    Q_OBJECT
public:
    explicit KibDeviceGlobal(KibDevice *board);
    ~KibDeviceGlobal() override;

    KibDevice *getKibDevice() const;
    const YitKibStatus &getLastStatus() const { return lastStatus; }
    bool isRecordPending() const { return recordPending; }

public slots:
    void deviceStatusUpdated(const YitKibStatus &status);

signals:
    void sendJsonBlock(const DeviceIndex &index, const QByteArray &data) const;

protected:
    void postAddDravnetDump(DravnetDump *dump) override;

private:
    YitKibStatus lastStatus;
    bool recordPending = false;
};
