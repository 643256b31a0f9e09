/*
 * Maps the product id of a self-described block to a new module object on the given bus, and
 * registers with Qt the value types that travel in signals. The registration runs during static
 * initialization, from the initializer of a constant; create() keeps no state between calls. A new
 * module needs its header and a case here, and a registration if a type of its own goes through
 * queued signals.
 */
#include "DeviceModuleCatalog.h"

#include "Ad5622Module.h"
#include "AdcLemoMuxModule.h"
#include "AdcSpiLtm9011Module.h"
#include "BoardGpioModule.h"
#include "DeserializersControlModule.h"
#include "Ek24TtlIoModule.h"
#include "FirFilterModule.h"
#include "Gix16SfpTriggerModule.h"
#include "GixDecDesModule.h"
#include "Gix40LvdsLuminosityModule.h"
#include "Gix40LvdsTofTriggerModule.h"
#include "GixTtlIoControlModule.h"
#include "HitCoreModule.h"
#include "RunStatModule.h"
#include "TdcCoreModule.h"
#include "TtlIoModule.h"
#include "WaveRecModule.h"
#include "WaveTrigModule.h"
#include "WoxKibModule.h"
#include "WrStatusModule.h"

namespace {

// The build parameters travel in board signals, also queued ones.
[[maybe_unused]] const int registeredTypes = [] {
    // A queued connection stores copies of its arguments, which Qt can do only for types it knows
    // by name; without the registration such a signal is not delivered. The name must match the
    // type as the signal declares it.
    qRegisterMetaType<FirFilterBuildParams>("FirFilterBuildParams");
    qRegisterMetaType<AdcBuildParams>("AdcBuildParams");
    qRegisterMetaType<DeserializersControlBuildParams>("DeserializersControlBuildParams");
    qRegisterMetaType<WoxKibBuildParams>("WoxKibBuildParams");
    qRegisterMetaType<Ek24TtlIoBuildParams>("Ek24TtlIoBuildParams");
    qRegisterMetaType<Ek24TtlIoConfig>("Ek24TtlIoConfig");
    qRegisterMetaType<Gix16SfpTriggerBuildParams>("Gix16SfpTriggerBuildParams");
    qRegisterMetaType<GixDecDesStatus>("GixDecDesStatus");
    qRegisterMetaType<AdcLemoMuxBuildParams>("AdcLemoMuxBuildParams");
    // The result only gives the constant a value; the calls above are what matters.
    return 9;
}();

} // namespace

// init() is not called here, so modules that read build parameters have none until the caller runs
// it.
QSharedPointer<AbstractDeviceModule> DeviceModuleCatalog::create(QEM_SDB_ID id, const VuskBusInterface &bus)
{
    switch (id) {
    case QemSdbIds::BoardGpio:
        // The shared pointer remembers the concrete type, so the object is destroyed as that type
        // even through the base pointer.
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
    case QemSdbIds::WoxKib:
        return QSharedPointer<WoxKibModule>::create(bus);
    case QemSdbIds::Ek24TtlIo:
        return QSharedPointer<Ek24TtlIoModule>::create(bus);
    case QemSdbIds::Gix16SfpTrigger:
        return QSharedPointer<Gix16SfpTriggerModule>::create(bus);
    case QemSdbIds::GixDecDes:
        return QSharedPointer<GixDecDesModule>::create(bus);
    case QemSdbIds::WrStatus:
        return QSharedPointer<WrStatusModule>::create(bus);
    case QemSdbIds::LemoMux:
        return QSharedPointer<AdcLemoMuxModule>::create(bus);
    case QemSdbIds::GixTtlIoControl:
        return QSharedPointer<GixTtlIoControlModule>::create(bus);
    case QemSdbIds::Gix40LvdsTofTrigger:
        return QSharedPointer<Gix40LvdsTofTriggerModule>::create(bus);
    case QemSdbIds::Gix40LvdsLuminosity:
        return QSharedPointer<Gix40LvdsLuminosityModule>::create(bus);
    case QemSdbIds::Ad5622:
        return QSharedPointer<Ad5622Module>::create(bus);
    // An unknown id gives no warning, so the caller must test for null before using the result.
    default:
        return {};
    }
}
