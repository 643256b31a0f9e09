// Window settings survive a restart (geometry, window state, the program's own values, the device
// tree), are loaded only when asked (after the derived constructor, queued) and handed over at top
// level; the standard menu entries.

#include "GuiTestWindow.h"

#include <qem-daq/gui/dialogs/ConfigurationManagerDialog.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Checks what a window writes to QSettings on closing and what a window object takes back in
// loadSettings(). initTestCase() sends the settings to INI files in a temporary directory and
// init() empties them before each test, so a test stores the values it needs itself and does not
// depend on the order of the others. A restart is played within one process: one window is closed
// and destroyed, then a second one is built and loaded.
class tst_WindowSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A QSettings built without arguments finds its file from these two names and the default
        // format, so all three are set before the first one is created.
        QCoreApplication::setOrganizationName(QStringLiteral("qem-daq-test"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_WindowSettings"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        // User settings fall back to the system scope for keys they lack, so this is redirected
        // too; a file on the machine could otherwise supply a value where a test expects none.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
    }
    void init() { QSettings().clear(); }

    void surviveRestart();
    void loadWaitsForTheQueuedCall();
    void firstStartKeepsDefaults();
    void unusableStoredGeometryIsIgnored();
    void menusHaveStandardEntriesOnce();
    void printFsmInputsNotDoubled();
};

void tst_WindowSettings::surviveRestart()
{
    QRect geometry;
    {
        GuiTestWindow window;
        window.show();
        window.setGeometry(120, 80, 777, 555);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read back after the window is exposed, because the size it really got may differ from
        // the 777 x 555 asked for.
        geometry = window.geometry();
        window.spinBoxLatency->setValue(42);
        window.deviceTreeView->header()->resizeSection(0, 211);
        window.close(); // saves
        QCOMPARE(window.savedGroup, QString()); // handed over at top level
    }
    QSettings stored;
    QVERIFY(stored.contains(QStringLiteral("MainWindow/geometry")));
    QVERIFY(stored.contains(QStringLiteral("MainWindow/windowState")));
    QCOMPARE(stored.value(QStringLiteral("Test/latency")).toInt(), 42);

    GuiTestWindow restarted;
    // 0 tells an untouched spin box from a load that found nothing, which gives 8 (see
    // firstStartKeepsDefaults()), and from the stored 42.
    QCOMPARE(restarted.spinBoxLatency->value(), 0); // nothing loaded by the constructor
    restarted.loadSettings();
    QCOMPARE(restarted.loadedGroup, QString());
    QCOMPARE(restarted.spinBoxLatency->value(), 42);
    QCOMPARE(restarted.deviceTreeView->header()->sectionSize(0), 211);
    restarted.show();
    QVERIFY(QTest::qWaitForWindowExposed(&restarted));
    // Only the size is compared, since a window manager may choose another position.
    QCOMPARE(restarted.size(), geometry.size());
}

void tst_WindowSettings::loadWaitsForTheQueuedCall()
{
    QSettings().setValue(QStringLiteral("Test/latency"), 17);
    GuiTestWindow window;
    // The router queues the load after its wiring; the derived window's override is the one called.
    QVERIFY(QMetaObject::invokeMethod(&window, "loadSettings", Qt::QueuedConnection));
    // A queued call is an event, and none has been processed since it was posted, so the count is
    // still 0; QTRY_COMPARE then runs the event loop and lets it through.
    QCOMPARE(window.loadCount, 0);
    QTRY_COMPARE(window.loadCount, 1);
    QVERIFY(window.areSettingsLoaded());
    QCOMPARE(window.spinBoxLatency->value(), 17);
}

void tst_WindowSettings::firstStartKeepsDefaults()
{
    GuiTestWindow window;
    const QSize before = window.size();
    window.loadSettings();
    QCOMPARE(window.loadCount, 1);
    QCOMPARE(window.spinBoxLatency->value(), 8); // the program's default
    QCOMPARE(window.size(), before);
}

void tst_WindowSettings::unusableStoredGeometryIsIgnored()
{
    QSettings().setValue(QStringLiteral("MainWindow/geometry"), QByteArray("not a geometry"));
    QSettings().setValue(QStringLiteral("MainWindow/windowState"), QByteArray("\x01\x02"));
    QSettings().setValue(QStringLiteral("DeviceChTreeView/expanded"), QStringList{QStringLiteral("x:y"), QStringLiteral("300:1")});
    GuiTestWindow window;
    const QSize before = window.size();
    window.loadSettings();
    QCOMPARE(window.loadCount, 1);
    QCOMPARE(window.size(), before);
}

void tst_WindowSettings::menusHaveStandardEntriesOnce()
{
    GuiTestWindow window;
    // Drops separators and the '&' of keyboard mnemonics, so "&Quit" is compared as "Quit".
    const auto texts = [](QMenu *menu) {
        QStringList result;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                result << action->text().remove(QLatin1Char('&'));
        return result;
    };
    QVERIFY(texts(window.menuFile).contains(QStringLiteral("Quit")));
    QVERIFY(texts(window.menuHelp).contains(QStringLiteral("About...")));
    const QStringList tools = texts(window.menuTools);
    // Counts whole entries that are equal: a missing entry gives 0 and a doubled one 2, and both
    // fail.
    QCOMPARE(tools.count(QStringLiteral("Configuration manager...")), 1);
    QCOMPARE(tools.count(QStringLiteral("Discover devices...")), 1);
    QCOMPARE(tools.count(QStringLiteral("Device status...")), 1);
    QCOMPARE(tools.count(QStringLiteral("Print FSM inputs")), 1);
    QVERIFY(window.configureMenu());

    // A spy records only what is emitted after it is built, so it comes before trigger().
    QSignalSpy print(&window, &ReadoutAppMainWindow::printFsmInputs);
    window.actionPrintFsmInputs->trigger();
    QCOMPARE(print.count(), 1);

    window.actionDiscover->trigger();
    QVERIFY(window.discoverDialog->isVisible());
    window.actionConfigurationManager->trigger();
    QVERIFY(window.configurationManagerDialog->isVisible());
}

void tst_WindowSettings::printFsmInputsNotDoubled()
{
    GuiTestWindow window(true);
    QVERIFY(!window.actionPrintFsmInputs);
    int entries = 0;
    // findChildren() searches the whole object tree below the window, so an entry is found
    // whichever menu owns it. The '&' is not stripped here, so the text must match exactly.
    for (QAction *action : window.findChildren<QAction *>())
        entries += action->text() == QStringLiteral("Print FSM inputs") ? 1 : 0;
    QCOMPARE(entries, 1);
    QSignalSpy print(&window, &ReadoutAppMainWindow::printFsmInputs);
    window.ownPrintAction->trigger();
    QCOMPARE(print.count(), 1);
}

QTEST_MAIN(tst_WindowSettings)
#include "tst_WindowSettings.moc"
