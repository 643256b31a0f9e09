#pragma once
// The links between the window side of qem-kivra (main window, its widgets and dialogs) and the
// rest of the program. The router and the board manager call these only when the window exists;
// each function takes its objects from the router and skips every one that is absent.

class AdcDeviceProxy;
class KivraSignalRouter;
class TarvelDevice;

// connectAll(): board manager to window and channel-setup form, discovery dialog, calibration and
// deserializer calibration dialogs to core and state machine, Start/Stop, run-logic controller.
void connectKivraWindowAll(const KivraSignalRouter &router);
// The discovery dialog's unfiltered subscription to discovery.
void connectKivraDiscoverDialog(const KivraSignalRouter &router);
// connect_FSM(): the window's state and "Print FSM inputs", the trigger widget's state.
void connectKivraWindowToFsm(const KivraSignalRouter &router);
// connect_MainWindow(): combiner and window, the configuration widget's run-logic switch.
void connectKivraMainWindow(const KivraSignalRouter &router);
// connect_ConfigurationDispatcher(): the window's configuration subscribers and block editors.
void connectKivraWindowToConfigDispatcher(const KivraSignalRouter &router);
// connect_ConfigurationDispatcher(), last: the calibration dialog's subscription.
void connectKivraCalibrationDialogToConfigDispatcher(const KivraSignalRouter &router);
// connect_deviceDispatcher(): the device list to the LEMO multiplexer dialog, trigger widget and
// channel tree.
void connectKivraWindowToDeviceDispatcher(const KivraSignalRouter &router);
// A new board: its calibration result to the calibration dialog, its build parameters to the
// window's widgets, and the window's decoding switch to its companion.
void connectKivraWindowToBoard(const KivraSignalRouter &router, TarvelDevice *board, AdcDeviceProxy *companion);

class KivraMainWindow;

// The window side of the start-up, before the core: the main window (with PCB channel labels when
// pcbChEnabled), the monitor event combiner in its thread, the window's types, the router's window
// objects; the window is shown. Null when the program has no window side.
KivraMainWindow *createKivraWindowSide(bool pcbChEnabled, KivraSignalRouter &router);
// Deletes the window made by createKivraWindowSide (null: nothing).
void destroyKivraWindowSide(KivraMainWindow *window);
