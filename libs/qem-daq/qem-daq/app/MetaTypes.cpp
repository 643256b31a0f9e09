// Every value type that crosses a queued connection, registered when the library loads under the
// name the signals spell, typedef names included (a string-based or cross-thread connection looks
// the type up by that name). Registering a type again later is harmless.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/CalResult.h>
#include <lib-common/ConfigIndexName.h>
#include <lib-common/DaqModule.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/PhysicalTriggerStatus.h>
#include <lib-common/TaiTime.h>
#include <lib-common/TriggerBlocks.h>
#include <qem-daq/config/ClientIndex.h>
#include <qem-daq/device/AdcStatus.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/config/ProgramConfigIndex.h>
#include <qem-daq/config/ProgramDescription.h>
#include <qem-daq/discovery/HostAddressMetaType.h>
#include <qem-daq/discovery/LldpInfo.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/rc/TelnetBlockedEvents.h>

#include <QtGlobal>

static void registerFrameworkMetaTypes()
{
    // Shared records.
    qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
    qRegisterMetaType<ModularDeviceConfig>("ModularDeviceConfig");
    qRegisterMetaType<ModularDeviceStatus>("ModularDeviceStatus");
    qRegisterMetaType<CalResult>("CalResult");
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    qRegisterMetaType<DeviceIndexEnabled>("DeviceIndexEnabled");
    qRegisterMetaType<DeviceIndexEnabledMap>("DeviceIndexEnabledMap");
    qRegisterMetaType<DaqModule>("DaqModule");
    qRegisterMetaType<ProgramIndex>("ProgramIndex");
    qRegisterMetaType<ConfigurationName>("ConfigurationName");
    qRegisterMetaType<ConfigIndexName>("ConfigIndexName");
    // Trigger/readout controllers: settings blocks, spill status, counters, White Rabbit time.
    qRegisterMetaType<PhysicalTriggerConfig>("PhysicalTriggerConfig");
    qRegisterMetaType<RcTrigConfig>("RcTrigConfig");
    qRegisterMetaType<SpillConfig>("SpillConfig");
    qRegisterMetaType<CalibrationTriggerConfig>("CalibrationTriggerConfig");
    qRegisterMetaType<SpillStatus>("SpillStatus");
    qRegisterMetaType<PhysicalTriggerStatus>("PhysicalTriggerStatus");
    qRegisterMetaType<BaseDevCounters>("BaseDevCounters");
    qRegisterMetaType<BaseDevCountersMap>("BaseDevCountersMap");
    qRegisterMetaType<TaiTime>("TaiTime");

    // Configuration and state machine.
    qRegisterMetaType<ConfigKey>("ConfigKey");
    qRegisterMetaType<FsmState>("FsmState");
    qRegisterMetaType<ProgramConfigIndex>("ProgramConfigIndex");
    qRegisterMetaType<ProgramDescription>("ProgramDescription");
    qRegisterMetaType<ClientIndex>("ClientIndex");

    // Run control.
    qRegisterMetaType<RcRunId>("RcRunId");
    qRegisterMetaType<RunDocument>("RunDocument");
    qRegisterMetaType<RemoteControlServerStatus>("RemoteControlServerStatus");
    qRegisterMetaType<TelnetBlockedEvents>("TelnetBlockedEvents");

    // Board statuses of the families.
    qRegisterMetaType<AdcStatus>("AdcStatus");
    qRegisterMetaType<OneWireArrayStatus>("OneWireArrayStatus");

    // Discovery.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<LldpInfo>("LldpInfo");
    qRegisterMetaType<LldpInfoCache>("LldpInfoCache");
}
Q_CONSTRUCTOR_FUNCTION(registerFrameworkMetaTypes)
