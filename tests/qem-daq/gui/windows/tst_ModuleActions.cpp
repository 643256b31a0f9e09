// Window actions bound to board modules (dynamic property "sdb_list"): shown exactly while an
// enabled, connected board's self-description lists one of their modules.

#include "DeviceLists.h"
#include "GuiTestWindow.h"

#include <QAction>
#include <QtTest>

namespace {

const DeviceIndex a(0xBA, 0x11);
const DeviceIndex b(0xBA, 0x12);
constexpr quint32 muxId = 0x2E0160F8;
constexpr quint32 dacId = 0x69A3A210;

ModularDeviceStatus statusListing(const DeviceIndex &board, QVector<quint32> modules)
{
    ModularDeviceStatus status;
    status.index = board;
    status.connected = true;
    for (const quint32 id : modules) {
        SdbDevice device;
        device.product.deviceId = id;
        status.sdbData.devices.append(device);
    }
    return status;
}

} // namespace

class tst_ModuleActions : public QObject
{
    Q_OBJECT

private slots:
    void shownWhileABoardListsTheModule();
};

void tst_ModuleActions::shownWhileABoardListsTheModule()
{
    GuiTestWindow window;
    auto *mux = new QAction(QStringLiteral("Mux..."), &window);
    mux->setProperty("sdb_list", QVariantList{QVariant::fromValue(muxId)});
    mux->setVisible(false);
    auto *dac = new QAction(QStringLiteral("DAC..."), &window);
    dac->setProperty("sdb_list", QVariantList{QVariant::fromValue(dacId), QVariant::fromValue(quint32(7))});
    dac->setVisible(false);
    auto *plain = new QAction(QStringLiteral("Plain"), &window); // no module: left alone
    plain->setVisible(false);

    window.setConfig(1, configEnabling({a, b}));
    window.setStatus(statusListing(a, {0x10, muxId}));
    QVERIFY(mux->isVisible());
    QVERIFY(!dac->isVisible());
    QVERIFY(!plain->isVisible());
    window.setStatus(statusListing(b, {7}));
    QVERIFY(dac->isVisible());
    ModularDeviceStatus lost = statusListing(a, {});
    lost.connected = false; // a lost board keeps what it listed
    window.setStatus(lost);
    QVERIFY(mux->isVisible());

    BaseDeviceAppConfig config = configEnabling({b});
    config.findDevice(a).enabled = false;
    window.setConfig(2, config); // a leaves the enabled set: its modules go with it
    QVERIFY(!mux->isVisible());
    QVERIFY(dac->isVisible());
    window.setStatus(statusListing(a, {muxId})); // a disabled board's status counts for nothing
    QVERIFY(!mux->isVisible());
}

QTEST_MAIN(tst_ModuleActions)
#include "tst_ModuleActions.moc"
