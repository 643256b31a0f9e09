#include "KivraWindowWiring.h"

#include "KivraSignalRouter.h"

// The window side is built on its own; until it is, there is nothing to link and a program
// started with a window runs like one without.

void connectKivraWindowAll(const KivraSignalRouter &) {}

void connectKivraDiscoverDialog(const KivraSignalRouter &) {}

void connectKivraWindowToFsm(const KivraSignalRouter &) {}

void connectKivraMainWindow(const KivraSignalRouter &) {}

void connectKivraWindowToConfigDispatcher(const KivraSignalRouter &) {}

void connectKivraCalibrationDialogToConfigDispatcher(const KivraSignalRouter &) {}

void connectKivraWindowToDeviceDispatcher(const KivraSignalRouter &) {}

void connectKivraWindowToBoard(const KivraSignalRouter &, TarvelDevice *, AdcDeviceProxy *) {}

KivraMainWindow *createKivraWindowSide(bool, KivraSignalRouter &)
{
    return nullptr;
}

void destroyKivraWindowSide(KivraMainWindow *) {}
