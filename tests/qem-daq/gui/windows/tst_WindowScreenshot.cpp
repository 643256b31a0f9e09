// A window with two simulated boards (as with --simulate 2), connected through discovery, the board
// dispatcher and the configuration dispatcher; its picture is saved in the build tree.

#include "GuiTestWindow.h"
#include "SimulatedChain.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/models/DiscoverModel.h>

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QtTest>

// Takes one window from an attached device chain to saved pictures. The simulate option is set
// first, then a chain of two device indexes is built and attached to the window, and the pictures
// are taken only after the status table shows both boards as connected. FrameworkOptions is a
// single instance shared by the whole process, so the last step puts a default-constructed value
// back into it.
class tst_WindowScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void twoSimulatedBoards();
};

void tst_WindowScreenshot::twoSimulatedBoards()
{
    FrameworkOptions::instance().simulate = QStringLiteral("2");
    const DeviceIndex first(0xD3, 0x7001);
    const DeviceIndex second(0xD3, 0x7002);
    SimulatedChain chain({first, second}, {0xD3});
    GuiTestWindow window;
    window.deviceTreeView->setseparateChEn(true);
    window.onFsmStateChange(FsmState::Ready);
    chain.attach(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    DeviceStatusTableModel *table = window.deviceStatusTableView->statusModel();
    // QTRY_COMPARE keeps the event loop running until both rows have arrived; the checks that
    // index rows 0 and 1 depend on this wait.
    QTRY_COMPARE(table->rowCount(), 2); // simulated boards join enabled
    const auto connected = [table](int row) {
        return table->data(table->index(row, DeviceStatusTableModel::StateColumn)).toString() == QStringLiteral("Connected");
    };
    QTRY_VERIFY(connected(0) && connected(1));
    // Waited for separately, since a row that reads "Connected" need not have a temperature yet.
    QTRY_VERIFY(!table->data(table->index(1, DeviceStatusTableModel::TempColumn)).toString().isEmpty());
    QCOMPARE(window.discoverDialog->model()->rowCount(), 2);
    QVERIFY(window.pushButtonStart->isEnabled());

    // Pictures go beside the test executable, whatever the working directory is.
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString windowShot = dir.filePath(QStringLiteral("screenshot-readout-window-2-boards.png"));
    QVERIFY(window.grab().save(windowShot));
    window.actionDiscoverDialog();
    QVERIFY(QTest::qWaitForWindowExposed(window.discoverDialog));
    QVERIFY(window.discoverDialog->grab().save(dir.filePath(QStringLiteral("screenshot-discover-dialog.png"))));
    qInfo().noquote() << QStringLiteral("Screenshots in %1").arg(dir.path());
    FrameworkOptions::instance() = FrameworkOptions();
}

QTEST_MAIN(tst_WindowScreenshot)
#include "tst_WindowScreenshot.moc"
