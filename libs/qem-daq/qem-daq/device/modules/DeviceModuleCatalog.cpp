#include "DeviceModuleCatalog.h"

#include "AdcSpiLtm9011Module.h"
#include "BoardGpioModule.h"
#include "DeserializersControlModule.h"
#include "FirFilterModule.h"
#include "HitCoreModule.h"
#include "RunStatModule.h"
#include "TdcCoreModule.h"
#include "TtlIoModule.h"
#include "WaveRecModule.h"
#include "WaveTrigModule.h"

namespace {

// The build parameters travel in board signals, also queued ones.
[[maybe_unused]] const int registeredTypes = [] {
    qRegisterMetaType<FirFilterBuildParams>("FirFilterBuildParams");
    qRegisterMetaType<AdcBuildParams>("AdcBuildParams");
    qRegisterMetaType<DeserializersControlBuildParams>("DeserializersControlBuildParams");
    return 3;
}();

} // namespace

QSharedPointer<AbstractDeviceModule> DeviceModuleCatalog::create(QEM_SDB_ID id, const VuskBusInterface &bus)
{
    switch (id) {
    case QemSdbIds::BoardGpio:
        return QSharedPointer<BoardGpioModule>::create(bus);
    case QemSdbIds::HitCore:
        return QSharedPointer<HitCoreModule>::create(bus);
    case QemSdbIds::WaveRec:
        return QSharedPointer<WaveRecModule>::create(bus);
    case QemSdbIds::TtlIo:
        return QSharedPointer<TtlIoModule>::create(bus);
    case QemSdbIds::DeserializersControl:
        return QSharedPointer<DeserializersControlModule>::create(bus);
    case QemSdbIds::AdcSpiLtm9011:
        return QSharedPointer<AdcSpiLtm9011Module>::create(bus);
    case QemSdbIds::TdcCore:
        return QSharedPointer<TdcCoreModule>::create(bus);
    case QemSdbIds::WaveTrig:
        return QSharedPointer<WaveTrigModule>::create(bus);
    case QemSdbIds::FirFilter:
        return QSharedPointer<FirFilterModule>::create(bus);
    case QemSdbIds::RunStat:
        return QSharedPointer<RunStatModule>::create(bus);
    default:
        return {};
    }
}
