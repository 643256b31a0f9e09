/*
 * Keeps the companions map equal to the set of enabled boards and connects each new board to
 * whatever the router holds at that moment. setDevices() compares the list with the map and calls
 * addDevice() for the newcomers; setHostAddress() finds a board's companion in the same map. The
 * router's core, state machine and window objects must be set before the first enabled board
 * arrives, as addDevice() does not revisit boards already made.
 */
#include "TarvelDeviceManager.h"

#include "KivraCore.h"
#include "KivraSignalRouter.h"
#include "KivraWindowWiring.h"
#include "MonitorEventCombiner.h"
#include "TarvelDevice.h"

#include <qem-daq/fsm/AdcDeviceMgrFsm.h>

TarvelDeviceManager::TarvelDeviceManager(QObject *parent) : QObject(parent)
{
    static const int registered = qRegisterMetaType<AdcStatus>("AdcStatus");
    Q_UNUSED(registered)
}

TarvelDeviceManager::~TarvelDeviceManager()
{
    companions.clear();
}

void TarvelDeviceManager::setDevices(const DeviceIndexEnabledMap &deviceList)
{
    const QSet<DeviceIndex> enabled = deviceList.getEnabled();
    const QList<DeviceIndex> keys = companions.keys();
    // A snapshot taken before the map changes, so the additions do not disturb the removals. With
    // boards 1 and 2 in the map and 2 and 3 enabled, 3 is added, 1 is dropped and 2 keeps its
    // objects.
    const QSet<DeviceIndex> current(keys.cbegin(), keys.cend());
    if (enabled == current)
        return;
    QList<DeviceIndex> toAdd = (enabled - current).values();
    // A QSet has no fixed order; sorting makes the boards come into being in index order.
    std::sort(toAdd.begin(), toAdd.end());
    for (const DeviceIndex &index : qAsConst(toAdd))
        addDevice(index);
    for (const DeviceIndex &index : current - enabled)
        companions.remove(index);
}

void TarvelDeviceManager::addDevice(const DeviceIndex &index)
{
    auto *board = new TarvelDevice(index);
    connect(board, &TarvelDevice::adcStatusUpdated, this, &TarvelDeviceManager::adcStatusUpdated);
    connect(board, &ModularVuskDevice::deserializersControlBpUpdated, this,
            &TarvelDeviceManager::deserializersControlBpUpdated);

    QSharedPointer<AdcDeviceProxy> companion(new AdcDeviceProxy(board, this));
    // The queued connection below copies its arguments, which requires these types to be known to
    // Qt's metatype system.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    // Queued: the address reaches the board on a later pass, never inside the manager's call.
    connect(companion.data(), &AdcDeviceProxy::proxySetHostAddress, board, &QtVuskDevice::setHostAddress,
            Qt::QueuedConnection);
    connect(board, &TarvelDevice::adcStatusUpdated, companion.data(), &AdcDeviceProxy::deviceStatusUpdated);
    companion->setCreateDataDecoder(true);
    companions.insert(index, companion);

    KivraSignalRouter *router = KivraSignalRouter::instance();
    router->connect_device(companion.data(), board);
    // Null when the state machine is unset or of another class; the calibration link is then
    // skipped.
    if (auto *adcFsm = qobject_cast<AdcDeviceMgrFsm *>(router->deviceMgrFsm))
        connect(board, &ModularVuskDevice::calibrateFinished, adcFsm, &AdcDeviceMgrFsm::setDevCalKey);
    if (KivraCore *core = router->core) {
        connect(core, &KivraCore::preRunReset, board, &TarvelDevice::preRunReset);
        connect(core, &KivraCore::startCalibration, board, &TarvelDevice::startCalibration);
        connect(core, &KivraCore::startAdcSrdDesCalibration, board, &ModularVuskDevice::startAdcSrdDesCalibration);
    }
    if (router->mainWindow || router->calibrationDialog) {
        // ---- window links: calibration dialog, window widgets and decoding switch ----
        connectKivraWindowToBoard(*router, board, companion.data());
    }
    if (MonitorEventCombiner *combiner = router->monitorCombiner)
        connect(companion.data(), &DravnetVuskDevGlobal::deviceDataUpdated, combiner,
                &MonitorEventCombiner::onDravnetDeviceDataUpdated);
}

void TarvelDeviceManager::setHostAddress(const DeviceIndex &index, const QHostAddress &address, int ttl)
{
    // An address for a board that is not in the map is ignored.
    const auto it = companions.constFind(index);
    if (it != companions.cend())
        emit it.value()->proxySetHostAddress(index, address, ttl);
}
