#pragma once
// Waits on a program's core object in tests, on the event loop: until its state machine is in a
// state, and until it has started (the store delivered, `boards` board objects made and connected,
// the state machine in Ready).

#include <qem-daq/fsm/FsmState.h>

#include <QTest>

template <class Core>
bool waitForCoreState(const Core &core, FsmState state, int timeoutMs)
{
    return QTest::qWaitFor([&] { return core.fsm->getState() == state; }, timeoutMs);
}

template <class Core>
bool waitCoreStarted(const Core &core, int boards, int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [&] {
            if (!core.configDb->isDelivered() || core.devices.size() != boards
                || core.fsm->getState() != FsmState::Ready)
                return false;
            for (const auto &companion : core.devices)
                if (!companion || !companion->getDevice() || !companion->getDevice()->isConnected())
                    return false;
            return true;
        },
        timeoutMs);
}
