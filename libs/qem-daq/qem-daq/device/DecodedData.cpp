/*
 * Empties decoded records for reuse and registers their types with Qt's meta-type system, so that
 * queued connections can carry them.
 */
#include "DecodedData.h"

#include <qem-daq/device/modules/TrigCtrlStatModule.h>

void BaseEvent::clear()
{
    deviceId = 0;
    serial = 0;
    evNum = 0;
    timestamp = 0;
    auxValue = 0;
    flags = 0;
}

void OvikEvent::clear()
{
    // The override hides the base version, so the shared fields are reset by this explicit call.
    BaseEvent::clear();
    chHits.clear();
    chValues.clear();
    auxVariant1.clear();
    auxVariant2.clear();
    words.resize(0); // keeps the capacity
    auxWord = 0;
}

void KibEvent::clear()
{
    BaseEvent::clear();
    words.resize(0);
    auxWord = 0;
}

void CompleteEvent::clear()
{
    auxValue = 0;
    events.clear();
    kibEvents.clear();
    pwezkEvents.clear();
    devStats.clear();
}

namespace {

void registerDeviceTypes()
{
    qRegisterMetaType<OvikEvent>("OvikEvent");
    qRegisterMetaType<KibEvent>("KibEvent");
    qRegisterMetaType<DevStat>("DevStat");
    qRegisterMetaType<CompleteEvent>("CompleteEvent");
    qRegisterMetaType<DecodedData>("DecodedData");
    qRegisterMetaType<TrigCtrlBuildParams>("TrigCtrlBuildParams");
}

} // namespace

// Runs during static initialisation, so no caller has to register the types before connecting
// signals.
Q_CONSTRUCTOR_FUNCTION(registerDeviceTypes)
