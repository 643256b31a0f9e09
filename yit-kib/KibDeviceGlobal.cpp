/*
 * Compares each new status of one board with the last one and turns spill events into JSON
 * records. deviceStatusUpdated drives the work: isSpillEventDue decides whether a record is owed,
 * hasSavedTimeCodes whether it can be made yet, makeSpillStatusRecord builds it, and sendJsonBlock
 * carries it to the dump linked in postAddDravnetDump. Between updates the state is held in
 * lastStatus and recordPending. The TaiTime converters registered by the constructor must exist
 * before a record is built.
 */
#include "KibDeviceGlobal.h"

#include "KibDevice.h"

#include <qem-daq/core/MetaTypeOnce.h>
#include <qem-daq/config/AbstractConfigConverter.h>
#include <qem-daq/config/ConfigConverterUtil.h>
#include <qem-daq/device/DravnetDump.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>
#include <QVector>

namespace {

QJsonObject taiToJson(const TaiTime &time)
{
    // The conversion works through the JSON converter that registerTaiTimeConverters sets up;
    // without it QVariant would give back an empty object and the time would be lost silently.
    return QVariant::fromValue(time).value<QJsonObject>();
}

QJsonArray channelCounts(const QMap<int, unsigned long long> &counts)
{
    QJsonArray array;
    // A channel missing from the map counts as 0 and channels from 16 on are left out, so the
    // array length is fixed. The cast is needed because QJsonValue has no unsigned constructor.
    for (int ch = 0; ch < SpillRecordChannels; ++ch)
        array.append(QJsonValue(qint64(counts.value(ch, 0))));
    return array;
}

QJsonValue errorCounts(const BaseDevCountersMap &counters, int counter)
{
    // An absent table or counter number yields an empty map, hence 16 zeros rather than a missing
    // entry.
    const QMap<int, unsigned long long> counts =
        counters.value(DevCountersTypes::BeforeAfterErrors).value(counter);
    QVector<long long> values(SpillRecordChannels, 0);
    for (int ch = 0; ch < SpillRecordChannels; ++ch)
        values[ch] = static_cast<long long>(counts.value(ch, 0));
    return ConfigConverterUtil::toJsonValue<long long>(values);
}

void registerTaiTimeConverters()
{
    registerMetaTypeOnce<TaiTime>("TaiTime");
    AbstractConfigConverter<TaiTime>::registerSubTypes();
    AbstractConfigConverter<TaiTime>::registerJsonConverters();
}

} // namespace

bool isSpillEventDue(const YitKibStatus &last, const YitKibStatus &status, bool recordPending)
{
    if (status.spillStatus.count != last.spillStatus.count)
        return true;
    if (status.spillStatus.lastSpillTai() != last.spillStatus.lastSpillTai())
        return true;
    const bool inSpill = status.spillStatus.phase() == SpillStatus::InSpill;
    const bool wasInSpill = last.spillStatus.phase() == SpillStatus::InSpill;
    // Only crossing the InSpill boundary counts; a change between two other phases is no event.
    if (inSpill != wasInSpill)
        return true;
    return recordPending;
}

bool hasSavedTimeCodes(const ModularDeviceStatus &status)
{
    if (!status.wrStatus)
        return false;
    const auto &codes = status.wrStatus->savedTimeCodes;
    // Code 1 is not tested; codes 0, 2 and 3 are the ones makeSpillStatusRecord reads.
    return codes[0] != 0 && codes[2] != 0 && codes[3] != 0;
}

QJsonObject getInputObject(const BaseDevCounters &table)
{
    QJsonObject object;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        object.insert(QStringLiteral("%1: %2").arg(it.key()).arg(getDevCountersType(DevCountersTypes::Input, it.key())),
                      channelCounts(it.value()));
    return object;
}

QByteArray makeSpillStatusRecord(const YitKibStatus &status, qint64 appTime)
{
    const SpillStatus &spillStatus = status.spillStatus;
    QVariantMap spill;
    spill.insert(QStringLiteral("count"), spillStatus.count);
    spill.insert(QStringLiteral("phase"), int(spillStatus.phase()));
    spill.insert(QStringLiteral("curSpillTimeMs"), spillStatus.curSpillTimeMs);
    spill.insert(QStringLiteral("lastSpillTai"), taiToJson(spillStatus.lastSpillTai()));
    if (status.wrStatus) {
        spill.insert(QStringLiteral("spillStartTaiWrStat"), taiToJson(status.wrStatus->savedTimeCode(2)));
        spill.insert(QStringLiteral("spillStopTaiWrStat"), taiToJson(status.wrStatus->savedTimeCode(3)));
    }

    QVariantMap temp;
    const QMap<QString, double> temps = status.getTemps();
    for (auto it = temps.cbegin(); it != temps.cend(); ++it)
        temp.insert(it.key(), it.value());

    QVariantMap counters;
    counters.insert(QStringLiteral("input"), getInputObject(status.counters.value(DevCountersTypes::Input)));
    counters.insert(QStringLiteral("input_afterReduc"),
                    getInputObject(status.counters.value(DevCountersTypes::InputAfterReduction)));
    counters.insert(QStringLiteral("befor_err"), errorCounts(status.counters, KibErrorCounters::BeforeErrors));
    counters.insert(QStringLiteral("after_err"), errorCounts(status.counters, KibErrorCounters::AfterErrors));

    QVariantMap time;
    time.insert(QStringLiteral("app"), appTime);
    if (status.wrStatus) {
        const TaiTime saved = status.wrStatus->savedTimeCode(0);
        // A raw code of 0 means not saved, so the current time code stands in; after a passed
        // hasSavedTimeCodes check the saved one is taken.
        time.insert(QStringLiteral("WR"), taiToJson(status.wrStatus->savedTimeCodes[0] != 0 ? saved
                                                                                             : status.wrStatus->timeCode()));
    }

    const QJsonObject runTime{{QStringLiteral("spill"), QJsonObject::fromVariantMap(spill)},
                              {QStringLiteral("temp"), QJsonObject::fromVariantMap(temp)},
                              {QStringLiteral("counters"), QJsonObject::fromVariantMap(counters)},
                              {QStringLiteral("time"), QJsonObject::fromVariantMap(time)}};
    const QJsonObject record{{QStringLiteral("status"), QJsonObject{{QStringLiteral("runTime"), runTime}}}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

KibDeviceGlobal::KibDeviceGlobal(KibDevice *board) : DravnetVuskDevGlobal(board, lastStatus)
{
    registerTaiTimeConverters();
}

KibDeviceGlobal::~KibDeviceGlobal() = default;

KibDevice *KibDeviceGlobal::getKibDevice() const
{
    return qobject_cast<KibDevice *>(getDevice());
}

void KibDeviceGlobal::deviceStatusUpdated(const YitKibStatus &status)
{
    // Statuses of other boards must not reach lastStatus, or their counts would look like spill
    // events here.
    if (status.index != getDeviceIndex())
        return;
    // If the count goes from 7 to 8 while code 3 is still 0, recordPending is set and lastStatus
    // takes the 8. The next status, again with 8, is due only through recordPending, and is sent
    // once its codes are set. Further events during the wait merge into that one record, which
    // shows the status at sending time.
    if (isSpillEventDue(lastStatus, status, recordPending)) {
        if (hasSavedTimeCodes(status)) {
            emit sendJsonBlock(getDeviceIndex(), makeSpillStatusRecord(status, QDateTime::currentSecsSinceEpoch()));
            recordPending = false;
        } else {
            recordPending = true;
        }
    }
    lastStatus = status;
}

void KibDeviceGlobal::postAddDravnetDump(DravnetDump *dump)
{
    connect(this, &KibDeviceGlobal::sendJsonBlock, dump, &DravnetDump::sendJsonBlock);
}
