/*
 * The constructor fills process-wide singletons (the module kind, the registry of simulated boards
 * and the options) before it makes and wires the core, and the destructor takes the router, the
 * devices and the boards down again in a fixed order. Between the two, a test reaches the state
 * machine, devices and dispatcher through the accessors and blocks in waitStarted() or waitState()
 * while events are handled. Since the singletons are shared, a second instance alive at the same
 * time would overwrite the set-up of the first.
 */
#pragma once
// qem-kivra without a window inside the test process: the core wired as the program wires it, on
// simulated boards, with its own store file and a run-control server on a free loopback port.

#include "CoreWaits.h"
#include "KivraCore.h"
#include "KivraSignalRouter.h"
#include "KivraStartup.h"
#include "TarvelDevice.h"
#include "TarvelDeviceManager.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/KivraSystemFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedKivraBoard.h>

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

class KivraInProcess
{
public:
    explicit KivraInProcess(int boards = 3)
    {
        Globals::instance().daqModule = DaqModule::KivraProgram;
        registerSimulatedKivraBoards();
        FrameworkOptions &options = FrameworkOptions::instance();
        // Back to default options first, so nothing set for an earlier instance in this process
        // carries over.
        options = FrameworkOptions();
        options.noGui = true;
        options.simulate = QString::number(boards);
        options.rcPort = 0;
        options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
        core = std::make_unique<KivraCore>();
        wireKivraCore(*core, *KivraSignalRouter::instance());
    }
    ~KivraInProcess()
    {
        KivraSignalRouter::instance()->reset();
        // The manager goes before the core, and the registry is cleared after both, so the
        // simulated boards outlive them.
        delete core->deviceManager;
        core.reset();
        SimulatedBoardRegistry::instance().clear();
        QCoreApplication::processEvents();
        // processEvents() doesn't carry out deleteLater() requests made outside a running event
        // loop; they are delivered here so none is left for the next instance.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    KivraSystemFsm *fsm() const { return core->fsm; }
    TarvelDeviceManager *manager() const { return core->deviceManager; }
    BaseConfigDispatcher *dispatcher() const { return KivraSignalRouter::instance()->configDispatcher; }
    RemoteControlServer *server() const { return core->remoteControlServer; }
    TarvelDevice *board(const DeviceIndex &index) const
    {
        // An unknown index and a device of another type both end as null, which waitStarted()
        // counts as not started.
        const auto companion = manager()->companions.value(index);
        return companion ? qobject_cast<TarvelDevice *>(companion->getDevice()) : nullptr;
    }
    SimulatedKivraBoard *sim(const DeviceIndex &index) const
    {
        return qobject_cast<SimulatedKivraBoard *>(SimulatedBoardRegistry::instance().board(index));
    }
    QList<DeviceIndex> boards() const { return manager()->companions.keys(); }

    bool waitState(FsmState state, int timeoutMs = 15000) const { return waitForFsmState(*fsm(), state, timeoutMs); }
    // Ready with every board made, connected and holding the committed configuration.
    bool waitStarted(int boards = 3) const
    {
        // The count is compared for equality, so a fixture made with other than 3 boards must pass
        // its number here, or the wait runs out.
        const auto started = [&] {
            if (fsm()->getState() != FsmState::Ready || manager()->companions.size() != boards)
                return false;
            for (const DeviceIndex &index : this->boards())
                if (!board(index) || !board(index)->isConnected() || !board(index)->configCacheValid)
                    return false;
            return true;
        };
        return QTest::qWaitFor(started, 20000);
    }
    void commit(const std::function<void(BaseDeviceAppConfig &)> &edit) const
    {
        // The edit works on a copy, so settings it leaves alone go back unchanged.
        BaseDeviceAppConfig config = dispatcher()->getAppConfigCache();
        edit(config);
        dispatcher()->setConfig(config);
    }

    std::unique_ptr<KivraCore> core;

private:
    // Destroyed after the destructor body has reset the core, so the store isn't removed under a
    // live core.
    QTemporaryDir m_dir;
};
