// The window's status bar names the selected configuration with its key and the enabled boards,
// and shows the configuration store's warning beside it: a read-only store (its configurations
// loaded all the same), a version that could not be written, and a configuration shown that is not
// the newest stored one (a newer version unreadable, until a new one is stored; a file not used).

#include "GuiTestWindow.h"
#include "ReadOnlyPath.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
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
#include <QtTest>

namespace {

QStringList statusTexts(QMainWindow &window)
{
    QStringList texts;
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>())
        if (label->isVisibleTo(&window) && !label->text().isEmpty())
            texts << label->text();
    return texts;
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
    void configurationText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("boards");
        QTest::addColumn<QString>("text");
        QTest::newRow("one board") << "default" << 4 << 1 << "Configuration 'default' (key 4), 1 board enabled";
        QTest::newRow("several") << "beam test" << 12 << 3 << "Configuration 'beam test' (key 12), 3 boards enabled";
        QTest::newRow("none") << "default" << 0 << 0 << "Configuration 'default' (key 0), 0 boards enabled";
        QTest::newRow("before the selection") << "" << -1 << 0 << "Configuration (key -1), 0 boards enabled";
    }

    void configurationText()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, boards);
        QFETCH(QString, text);
        QCOMPARE(ReadoutAppMainWindow::configurationText(name, key, boards), text);
    }

    void readOnlyStoreIsShownBesideTheConfiguration()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("store"));
        Globals::instance().daqModule = DaqModule::Ovik2Program;
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = QDir(folder).filePath(QStringLiteral("qem-daq.sqlite"));
        {
            ReadoutAppConfigDispatcher dispatcher;
            ReadoutAppConfigDb db;
            dispatcher.subscribeConfig(&db);
            db.deliver();
            BaseDeviceAppConfig config;
            config.findDevice(DeviceIndex(0xD3, 0x71)).enabled = true;
            dispatcher.setConfig(config);
        }
        ReadOnlyPath readOnly(folder);
        if (!readOnly.isReadOnly())
            QSKIP("this system cannot make a folder read-only");

        WiredWindow wired;
        ReadoutAppConfigDispatcher &dispatcher = wired.dispatcher;
        GuiTestWindow &window = wired.window;
        QVERIFY(wired.db->isReadOnly());
        window.onFsmStateChange(FsmState::Ready);
        wired.db->deliver();
        window.resize(1400, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QStringList texts = statusTexts(window);
        QVERIFY2(texts.contains(QStringLiteral("Configuration 'default' (key %1), 1 board enabled")
                                    .arg(dispatcher.getConfigKey())),
                 qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(QStringLiteral("Read-only store: changes are not kept")),
                 qPrintable(texts.join(" | ")));
        QVERIFY(window.grab().save(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshot-status-bar-read-only.png"))));

        // A later warning (a version not written) takes the place; an empty one clears it.
        window.setStoreWarning(QStringLiteral("Configuration database '/x': configuration 'default' (key 9) not stored"));
        QVERIFY(statusTexts(window).join('\n').contains(QStringLiteral("not stored")));
        window.setStoreWarning(QString());
        QCOMPARE(statusTexts(window).size(), texts.size() - 1);
        FrameworkOptions::instance() = FrameworkOptions();
    }

    void configurationNotTheNewestStoredIsSaid_data()
    {
        QTest::addColumn<QString>("damage"); // SQL on the file, or "not a database"
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("clearedByStoring");
        QTest::newRow("newest version unreadable")
            << "UPDATE configs SET document = X'00' WHERE id = (SELECT MAX(id) FROM configs)"
            << " shown: the newest stored version cannot be read" << true;
        QTest::newRow("file not used") << "not a database"
                                       << "In-memory store: stored configurations not used, changes are not kept"
                                       << false;
    }

    void configurationNotTheNewestStoredIsSaid()
    {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        QFETCH(bool, clearedByStoring);
        QTemporaryDir dir;
        Globals::instance().daqModule = DaqModule::Ovik2Program;
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = dir.filePath(QStringLiteral("qem-daq.sqlite"));
        {
            ReadoutAppConfigDispatcher dispatcher;
            ReadoutAppConfigDb db;
            dispatcher.subscribeConfig(&db);
            db.deliver();
            for (quint32 value : {1u, 2u}) {
                BaseDeviceAppConfig config;
                config.auxValue = value;
                config.clearRunFlags(); // as the store delivers documents: else loading stores one anew
                dispatcher.setConfig(config);
                db.flush();
            }
        }
        if (damage == QLatin1String("not a database")) {
            QFile file(FrameworkOptions::instance().dbPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(8192, 'x')) == 8192);
        } else {
            {
                QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
                raw.setDatabaseName(FrameworkOptions::instance().dbPath);
                QVERIFY(raw.open() && QSqlQuery(raw).exec(damage));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        }

        WiredWindow wired;
        ReadoutAppConfigDispatcher &dispatcher = wired.dispatcher;
        GuiTestWindow &window = wired.window;
        wired.db->deliver();
        window.resize(1400, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(statusTexts(window).join('\n').contains(said), qPrintable(statusTexts(window).join(" | ")));
        QVERIFY(window.grab().save(QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("screenshot-status-bar-%1.png")
                                                     .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')))));

        // The operator's edit stores a new version: then the one shown is the newest stored.
        BaseDeviceAppConfig edited = dispatcher.getAppConfigCache();
        edited.auxValue = 3;
        dispatcher.setConfig(edited);
        QCOMPARE(statusTexts(window).join('\n').contains(said), !clearedByStoring);
        FrameworkOptions::instance() = FrameworkOptions();
    }
};

QTEST_MAIN(tst_WindowStatusBar)
#include "tst_WindowStatusBar.moc"
