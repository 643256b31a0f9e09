#pragma once
// A whole qem-wox-gix without window in the test process: the core wired by the program's router
// as the entry function does it, on simulated units (one of each kind by default), with its own
// configuration store file.

#include "CoreWaits.h"
#include "WoxGixCore.h"
#include "WoxGixDevice.h"
#include "WoxGixDeviceGlobal.h"
#include "WoxGixSignalRouter.h"
#include "config/WoxGixConfigDispatcher.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedGixBoard.h>

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace woxgixfixture {

const DeviceIndex lvds(0xE4, 1);
const DeviceIndex sfp(0xE5, 2);

class Program
{
public:
    explicit Program(const QString &simulate = QStringLiteral("2"))
    {
        Globals::instance().daqModule = DaqModule::WoxGixProgram;
        registerSimulatedGixBoards();
        FrameworkOptions &options = FrameworkOptions::instance();
        options = FrameworkOptions();
        options.noGui = true;
        options.simulate = simulate;
        options.rcPort = 0;
        static int count = 0;
        options.dbPath = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++count));
        core = std::make_unique<WoxGixCore>();
        WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
        // The router outlives each core of the test: forget the last core's services.
        router->deviceDispatcher = nullptr;
        router->remoteControlServer = nullptr;
        router->setReadoutAppCore(core.get());
        router->setDeviceMgrFsm(core->fsm);
        router->connectAll();
    }
    ~Program()
    {
        core.reset();
        SimulatedBoardRegistry::instance().clear();
        // The dispatcher lives for the process: the next program must not start from this one's boards.
        WoxGixConfigDispatcher::instance()->setConfig(BaseDeviceAppConfig());
        QCoreApplication::processEvents();
    }

    // Ready with the given boards connected.
    bool waitStarted(const QList<DeviceIndex> &boards = {lvds, sfp})
    {
        const auto started = [&] {
            if (!core->configDb->isDelivered() || core->devices.keys() != boards || core->fsm->getState() != FsmState::Ready)
                return false;
            for (const DeviceIndex &index : boards)
                if (!board(index) || !board(index)->isConnected())
                    return false;
            return true;
        };
        return QTest::qWaitFor(started, 20000);
    }

    bool waitState(FsmState state, int timeoutMs = 15000) { return waitForCoreState(*core, state, timeoutMs); }

    WoxGixDevice *board(const DeviceIndex &index) const
    {
        const QSharedPointer<WoxGixDeviceGlobal> companion = core->devices.value(index);
        return companion ? qobject_cast<WoxGixDevice *>(companion->getDevice()) : nullptr;
    }

    // Commits an edit of the dispatcher's configuration.
    void commit(const std::function<void(BaseDeviceAppConfig &)> &edit)
    {
        WoxGixConfigDispatcher *dispatcher = WoxGixConfigDispatcher::instance();
        BaseDeviceAppConfig config = dispatcher->getAppConfigCache();
        edit(config);
        dispatcher->setConfig(config);
    }

    std::unique_ptr<WoxGixCore> core;

private:
    QTemporaryDir m_dir;
};

} // namespace woxgixfixture
