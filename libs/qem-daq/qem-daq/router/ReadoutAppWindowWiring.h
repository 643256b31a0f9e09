#pragma once
// The framework's links of a readout program's window base, made by the router's
// connect_MainWindow(): the window's configuration subscription, the configuration manager's
// selector link and store, the run-logic widgets, the remote-control state, the discovery dialog
// (discovery through the router's board-kind filter, and the device list) and the status table's
// requests. Links whose objects are absent are skipped. The links every program's router makes
// itself (state machine -> onFsmStateChange, printFsmInputs -> printFsmInput) are left to it, so
// they are never doubled.

class ReadoutAppSignalRouter;

void connectReadoutAppMainWindow(const ReadoutAppSignalRouter &router);
