#pragma once
// The links of the main window, its calibration dialog and its widgets, made by the router's
// connect functions and by the core's addDevice. Each is called only when the window exists and
// skips every link whose other object is absent.

class DeviceDispatcher;
class DeviceMgrFsm;
class OvikConfigDispatcher;
class OvikCore;
class OvikDevice;
class OvikDeviceGlobal;
class OvikMainWindow;
class RemoteControlServer;

// State to the window, the calibration dialog and the TTL and trigger widgets; "Print FSM inputs".
void connectOvikWindowToFsm(OvikMainWindow *window, DeviceMgrFsm *fsm);
// Start/Stop, the run-logic widget's controller, the deserializer and board calibration requests.
void connectOvikWindowToCore(OvikMainWindow *window, OvikCore *core);
// The peer's connection state to the calibration dialog.
void connectOvikWindowToRemoteControl(OvikMainWindow *window, RemoteControlServer *server);
// The channel model's configuration, the calibration records and the widgets' blocks.
void connectOvikWindowToConfigDispatcher(OvikMainWindow *window, OvikConfigDispatcher *dispatcher);
// The device list to the calibration table, the FIR and trigger widgets and the device tree.
void connectOvikWindowToDeviceDispatcher(OvikMainWindow *window, DeviceDispatcher *devices);
// One board's build parameters, status, soft reset, stream reset and TTL start-up setting.
void connectOvikWindowToBoard(OvikMainWindow *window, OvikDevice *board, OvikDeviceGlobal *companion);
