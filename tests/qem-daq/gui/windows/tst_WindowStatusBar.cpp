// The window's status bar names the stored version held as `--print-config NAME/KEY` finds it
// (keys repeat across sessions: the dispatcher's key is the process's own) and the enabled boards,
// and shows the configuration store's warning on a line of its own: a read-only, damaged or
// in-memory store, a version that could not be written, and a version loaded that is not the
// newest stored one (named the same way, until a new one is stored). Each text whole, also at the
// window's smallest width on a desktop.

#include "Desktop.h"
#include "GuiTestWindow.h"
#include "ReadOnlyPath.h"
#include "StatusBarFit.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/config/printConfigMap.h>
#include <qem-daq/options/FrameworkOptionParsing.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/router/ReadoutAppWindowWiring.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

QString labelText(QMainWindow &window, const char *name)
{
    const QLabel *label = window.statusBar()->findChild<QLabel *>(QLatin1String(name));
    return label && label->isVisibleTo(&window) ? label->text() : QString();
}

// Versions 0 (the defaults), 1 and 2 (a board enabled) of "default" in the file FrameworkOptions
// names, stored as a program's session stores them: under the keys of its dispatcher.
void storeThreeVersions()
{
    ReadoutAppConfigDispatcher dispatcher;
    ReadoutAppConfigDb db;
    dispatcher.subscribeConfig(&db);
    db.deliver();
    for (quint32 value : {1u, 2u}) {
        BaseDeviceAppConfig config = dispatcher.getAppConfigCache();
        config.auxValue = value;
        if (value == 2)
            config.findDevice(DeviceIndex(0xD3, 0x71)).enabled = true;
        dispatcher.setConfig(config);
        db.flush();
    }
}

bool execute(const QString &path, const QString &sql)
{
    bool done = false;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
        done = raw.open() && QSqlQuery(raw).exec(sql);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return done;
}

// A file SQLite's quick check calls damaged whose versions can all be read: its header counts free
// pages that its free list does not hold.
bool damageFreeList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(36))
        return false;
    const char count[4] = {0, 0, 0, 3};
    return file.write(count, 4) == 4;
}

// A window wired to a store of the file FrameworkOptions names, shown.
struct WiredWindow
{
    WiredWindow() : db(new ReadoutAppConfigDb(&core))
    {
        router.configDispatcher = &dispatcher;
        router.setReadoutAppCore(&core);
        router.setReadoutAppMainWindow(&window);
        dispatcher.subscribeConfig(db);
        dispatcher.subscribeCS(db);
        connectReadoutAppMainWindow(router);
    }

    ReadoutAppConfigDispatcher dispatcher;
    ReadoutAppCore core;
    ReadoutAppConfigDb *db;
    GuiTestWindow window;
    ReadoutAppSignalRouter router;
};

} // namespace

class tst_WindowStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Globals::instance().daqModule = DaqModule::Ovik2Program;
        FrameworkOptions::instance() = FrameworkOptions();
    }
    void cleanup() { FrameworkOptions::instance() = FrameworkOptions(); }

    void configurationText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("boards");
        QTest::addColumn<QString>("text");
        QTest::newRow("one board") << "default" << "default/4" << 1 << "Configuration 'default/4', 1 board enabled";
        QTest::newRow("several") << "beam test" << "beam test/12" << 3
                                 << "Configuration 'beam test/12', 3 boards enabled";
        QTest::newRow("not stored") << "default" << "" << 2 << "Configuration 'default' (not stored), 2 boards enabled";
        QTest::newRow("before the selection") << "" << "" << 0 << "Configuration (not loaded), 0 boards enabled";
    }

    void configurationText()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(int, boards);
        QFETCH(QString, text);
        QCOMPARE(ReadoutAppMainWindow::configurationText(name, version, boards), text);
    }

    // Each state of the store in the window's words, exactly; then the operator's edit, which a
    // writable store keeps (the version warning goes) and the others do not (said as well).
    void storeStateIsSaid_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("afterEdit"); // the warning once the edit is committed
        const QString damaged = QStringLiteral("Damaged store: newest readable version shown, changes are not kept");
        const QString inMemory =
            QStringLiteral("In-memory store: stored configurations not used, changes are not kept");
        const QString readOnly = QStringLiteral("Read-only store: changes are not kept");
        const QString one = QStringLiteral("Version 'default/1' loaded: the newest stored version cannot be read");
        const QString two = QStringLiteral("Version 'default/0' loaded: the 2 newest stored versions cannot be read");
        QTest::newRow("sound") << "" << "" << "Configuration 'default/2', 1 board enabled" << "";
        QTest::newRow("newest skipped") << "skip 1" << one << "Configuration 'default/1', 0 boards enabled" << "";
        QTest::newRow("two skipped") << "skip 2" << two << "Configuration 'default/0', 0 boards enabled" << "";
        QTest::newRow("damaged") << "damaged" << damaged << "Configuration 'default/2', 1 board enabled" << damaged;
        QTest::newRow("damaged, two skipped")
            << "damaged, skip 2" << damaged + "; " + two << "Configuration 'default/0', 0 boards enabled"
            << damaged + "; " + two;
        QTest::newRow("in memory") << "not a database" << inMemory
                                   << "Configuration 'default' (not stored), 0 boards enabled" << inMemory;
        QTest::newRow("read-only") << "read-only" << readOnly << "Configuration 'default/2', 1 board enabled"
                                   << readOnly;
    }

    void storeStateIsSaid()
    {
        QFETCH(QString, damage);
        QFETCH(QString, warning);
        QFETCH(QString, configuration);
        QFETCH(QString, afterEdit);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("store"));
        const QString path = QDir(folder).filePath(QStringLiteral("qem-daq.sqlite"));
        FrameworkOptions::instance().dbPath = path;
        storeThreeVersions();
        if (damage.contains(QLatin1String("skip")))
            QVERIFY(execute(path, QStringLiteral("UPDATE configs SET document = X'00' WHERE id > (SELECT MAX(id) FROM "
                                                 "configs) - %1")
                                      .arg(damage.right(1))));
        if (damage.startsWith(QLatin1String("damaged")))
            QVERIFY(damageFreeList(path));
        if (damage == QLatin1String("not a database")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(8192, 'x')) == 8192);
        }
        std::unique_ptr<ReadOnlyPath> readOnly;
        if (damage == QLatin1String("read-only")) {
            readOnly = std::make_unique<ReadOnlyPath>(folder);
            if (!readOnly->isReadOnly())
                QSKIP("this system cannot make a folder read-only");
        }

        WiredWindow wired;
        GuiTestWindow &window = wired.window;
        wired.db->deliver();
        window.resize(1400, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(labelText(window, "storeWarningLabel"), warning);
        QCOMPARE(labelText(window, "configurationLabel"), configuration);
        QVERIFY(window.grab().save(QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("screenshot-status-bar-%1.png")
                                                     .arg(QString::fromLatin1(QTest::currentDataTag())
                                                              .replace(QRegularExpression(QStringLiteral("[ ,]+")),
                                                                       QStringLiteral("-"))))));

        // The operator's edit: kept under the key it was committed with, or said not to be.
        BaseDeviceAppConfig edited = wired.dispatcher.getAppConfigCache();
        edited.auxValue = 9;
        wired.dispatcher.setConfig(edited);
        QCOMPARE(labelText(window, "storeWarningLabel"), afterEdit);
        const bool kept = !wired.db->isReadOnly() && wired.db->isPersistent();
        QCOMPARE(labelText(window, "configurationLabel"),
                 kept ? QStringLiteral("Configuration 'default/%1', %2").arg(wired.dispatcher.getConfigKey()).arg(
                            configuration.section(QStringLiteral(", "), 1))
                      : QStringLiteral("Configuration 'default' (not stored), %1")
                            .arg(configuration.section(QStringLiteral(", "), 1)));
    }

    // After a restart (the dispatcher's keys begin again) and after a skipped version, the window
    // names the version held as `--print-config NAME/KEY` finds it, the same in both places.
    void shownVersionIsTheOnePrinted_data()
    {
        QTest::addColumn<int>("skipped");
        QTest::newRow("restart") << 0;
        QTest::newRow("restart, newest unreadable") << 1;
    }

    void shownVersionIsTheOnePrinted()
    {
        QFETCH(int, skipped);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qem-daq.sqlite"));
        FrameworkOptions::instance().dbPath = path;
        storeThreeVersions();
        storeThreeVersions(); // a second session: keys 0, 1 and 2 again, the newest of them
        if (skipped)
            QVERIFY(execute(path, QStringLiteral("UPDATE configs SET document = X'00' WHERE id = (SELECT MAX(id) FROM configs)")));

        WiredWindow wired;
        GuiTestWindow &window = wired.window;
        wired.db->deliver();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto printed = [&path](const QString &version) {
            const auto request = qem::options::parseStoredVersionRequest(version);
            const auto location = ConfigStore::currentLocation(nullptr);
            return request && location ? storedVersionText(path, *location, *request).text : QByteArray();
        };
        const auto shown = [&window] {
            const QString text = labelText(window, "configurationLabel");
            const int open = text.indexOf(QLatin1Char('\''));
            return text.mid(open + 1, text.indexOf(QLatin1Char('\''), open + 1) - open - 1);
        };
        for (int edit = 0; edit < 3; ++edit) {
            const QString version = shown();
            QVERIFY2(version.contains(QLatin1Char('/')), qPrintable(labelText(window, "configurationLabel")));
            QCOMPARE(printed(version), appConfigToJsonText(wired.db->currentConfig()));
            const QString warning = labelText(window, "storeWarningLabel");
            if (edit == 0 && skipped)
                QCOMPARE(warning, QStringLiteral("Version '%1' loaded: the newest stored version cannot be read").arg(version));
            else
                QCOMPARE(warning, QString());
            BaseDeviceAppConfig edited = wired.dispatcher.getAppConfigCache();
            edited.auxValue = 100 + edit;
            wired.dispatcher.setConfig(edited);
            wired.db->flush();
        }
    }

    // The store's warning on its line, whole, at the window's smallest width and at 1366 px, on a
    // desktop with a window manager.
    void desktopWarningReadWhole()
    {
        QEM_DESKTOP_ONLY();
        GuiTestWindow window;
        QEM_SHOW_FRAMED(&window);
        const QStringList problems =
            StatusBarFit::warningProblems(&window, QStringLiteral("qem-daq"), QStringLiteral("status-bar"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_WindowStatusBar)
#include "tst_WindowStatusBar.moc"
