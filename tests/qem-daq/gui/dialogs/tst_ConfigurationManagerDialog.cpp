// The configuration manager dialog against a real store (SQLite in a temporary directory), the
// dispatcher and the window: save under a second name, switch between the two, delete (asked first,
// naming the configuration and its versions, "Keep" the default, logged).

#include "GuiTestWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/gui/dialogs/ConfigurationManagerDialog.h>
#include <qem-daq/router/ReadoutAppWindowWiring.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include "MessageCapture.h"
#include "QuestionAnswer.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only auxValue differs from a default configuration, so a number such as 11 or 22 is enough to
// tell which stored configuration came back.
BaseDeviceAppConfig configWith(quint32 value)
{
    BaseDeviceAppConfig config;
    config.auxValue = value;
    return config;
}

// Returns false when no row has exactly this name. Callers wrap it in QVERIFY, so a missing row
// ends the test instead of letting the next action hit whichever row was current before.
bool selectRow(QListWidget *list, const QString &name)
{
    const auto items = list->findItems(name, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    list->setCurrentItem(items.first());
    return true;
}

// Texts are in row order, so a comparison with the result checks the order of the list as well as
// its contents.
QStringList names(QListWidget *list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result << list->item(row)->text();
    return result;
}

// A window wired to a dispatcher and a real store as a program wires them, Ready; its
// configuration manager finds the store through the core.
struct WiredWindow
{
    // Members are built in this order and destroyed in reverse, so the dispatcher and the core
    // outlive the window and the router, which holds pointers to them.
    ReadoutAppConfigDispatcher dispatcher;
    ReadoutAppCore core;
    ReadoutAppConfigDb *db = new ReadoutAppConfigDb(&core);
    GuiTestWindow window;
    ReadoutAppSignalRouter router;

    WiredWindow()
    {
        // The store is subscribed before a test calls setConfig(), so the first configuration sent
        // through the dispatcher already reaches it.
        dispatcher.subscribeConfig(db);
        dispatcher.subscribeCS(db);
        window.onFsmStateChange(FsmState::Ready);
        // connectReadoutAppMainWindow() gets nothing but the router, so the dispatcher, core and
        // window have to be set in it first.
        router.configDispatcher = &dispatcher;
        router.setReadoutAppCore(&core);
        router.setReadoutAppMainWindow(&window);
        connectReadoutAppMainWindow(router);
    }
};

} // namespace

// The tests drive the dialog through its own methods and then compare what the dialog, dispatcher,
// window and store each report. The database path is process-wide state in FrameworkOptions, so it
// has to be set before a WiredWindow is built.
class tst_ConfigurationManagerDialog : public QObject
{
    Q_OBJECT

private:
    // Holds the database files of the tests and is removed together with the test object.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so none runs without
        // a directory for its database.
        QVERIFY(m_dir.isValid());
        // Starts from default options, so that dbPath is the one setting changed here.
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("gui.sqlite"));
        Globals::instance().daqModule = DaqModule::Hov16veProgram;
    }
    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void switchesBetweenTwoStoredConfigurations();
    void withoutStoreEverythingIsRefused();
    void deleteAsksFirst();
};

// "default" holds 11 and "beam" holds 22, so the value in the window shows which one was loaded.
// The later steps use the same store to check the refusals: deleting the configuration in use, a
// bad name, and changes while running.
void tst_ConfigurationManagerDialog::switchesBetweenTwoStoredConfigurations()
{
    WiredWindow wired;
    ReadoutAppConfigDispatcher &dispatcher = wired.dispatcher;
    ReadoutAppConfigDb *db = wired.db;
    GuiTestWindow &window = wired.window;
    QCOMPARE(window.configurationManager->configDb(), db); // found through the core
    db->deliver();

    ConfigurationManagerDialog *dialog = window.configurationManagerDialog;
    // No other name has been chosen yet, so 11 belongs to "default", the single row in the list.
    dispatcher.setConfig(configWith(11));
    QCOMPARE(window.config.auxValue, quint32(11));
    QCOMPARE(names(dialog->listWidget()), QStringList{QStringLiteral("default")});

    dialog->nameEdit()->setText(QStringLiteral("beam"));
    // Saving also makes the new name the current one, so the next setConfig() goes to "beam" and
    // leaves the 11 under "default" alone.
    dialog->saveAs();
    QCOMPARE(dialog->lastError(), QString());
    QCOMPARE(names(dialog->listWidget()), (QStringList{QStringLiteral("beam"), QStringLiteral("default")}));
    QCOMPARE(dialog->currentName(), QStringLiteral("beam"));
    dispatcher.setConfig(configWith(22)); // kept under "beam"
    QCOMPARE(window.config.auxValue, quint32(22));

    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("default")));
    dialog->selectSelected();
    QCOMPARE(dialog->lastError(), QString());
    // The loaded value may arrive through the event loop, so QTRY_COMPARE keeps processing events
    // until it matches or times out. Getting 11 back, not 22, shows that the two names keep
    // separate values.
    QTRY_COMPARE(dispatcher.getAppConfigCache().auxValue, quint32(11));
    QTRY_COMPARE(window.config.auxValue, quint32(11));
    QCOMPARE(dialog->currentName(), QStringLiteral("default"));
    QCOMPARE(db->configSelector().configName.name(), QStringLiteral("default"));

    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("beam")));
    dialog->selectSelected();
    QTRY_COMPARE(window.config.auxValue, quint32(22));
    QCOMPARE(dispatcher.getConfigSelector()->configName.name(), QStringLiteral("beam"));

    // The selected configuration cannot go; the other one can.
    dialog->deleteSelected();
    // "beam" is in use after the switch above, so the delete ends in an error. No answer is set up
    // for this call because no question is expected.
    QVERIFY(!dialog->lastError().isEmpty());
    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("default")));
    ShownQuestion question;
    // The answer has to be prepared before deleteSelected(), because the question comes up during
    // that call and is checked right after it returns.
    answerNextQuestion(QStringLiteral("Delete"), &question);
    dialog->deleteSelected();
    QVERIFY(question.shown);
    // The refused delete left an error text; a successful one has to clear it.
    QCOMPARE(dialog->lastError(), QString());
    QCOMPARE(names(dialog->listWidget()), QStringList{QStringLiteral("beam")});

    // A bad name is refused with a message; nothing is stored.
    dialog->nameEdit()->setText(QStringLiteral("a/b"));
    dialog->saveAs();
    QVERIFY(!dialog->lastError().isEmpty());
    QCOMPARE(names(dialog->listWidget()), QStringList{QStringLiteral("beam")});

    // While running no switch happens.
    dialog->nameEdit()->setText(QStringLiteral("night"));
    // Moves the current configuration from "beam" to "night". This leaves "beam" as a row that
    // could be switched to or deleted if the window were not running.
    dialog->saveAs();
    QCOMPARE(dialog->currentName(), QStringLiteral("night"));
    window.onFsmStateChange(FsmState::Running);
    QVERIFY(!dialog->isEditable());
    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("beam")));
    // Created after the earlier switches, so a count of 0 speaks for the running state alone.
    QSignalSpy switched(window.configurationManager, &ConfigurationManager::switch_to_config);
    dialog->selectSelected();
    dialog->deleteSelected();
    QCOMPARE(switched.count(), 0);
    QCOMPARE(dialog->currentName(), QStringLiteral("night"));
    QCOMPARE(names(dialog->listWidget()).size(), 2);
}

// A manager that was given no store yields an empty list, and saving ends in an error text.
void tst_ConfigurationManagerDialog::withoutStoreEverythingIsRefused()
{
    ConfigurationManager manager;
    ConfigurationManagerDialog dialog(&manager);
    QVERIFY(names(dialog.listWidget()).isEmpty());
    dialog.nameEdit()->setText(QStringLiteral("x"));
    dialog.saveAs();
    QVERIFY(!dialog.lastError().isEmpty());
}

// Delete names what goes and defaults to keeping it; kept, every version stays; confirmed, every
// version goes and the log says so.
void tst_ConfigurationManagerDialog::deleteAsksFirst()
{
    // A database file of its own keeps the configurations of the other test out of the list and
    // the version counts.
    FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("delete.sqlite"));
    WiredWindow wired;
    ReadoutAppConfigDispatcher &dispatcher = wired.dispatcher;
    ReadoutAppConfigDb *db = wired.db;
    GuiTestWindow &window = wired.window;
    db->deliver();
    ConfigurationManagerDialog *dialog = window.configurationManagerDialog;
    dialog->show();

    // Three versions under "shift", then back to "default".
    dialog->nameEdit()->setText(QStringLiteral("shift"));
    dialog->saveAs();
    QCOMPARE(dialog->lastError(), QString());
    dispatcher.setConfig(configWith(31));
    dispatcher.setConfig(configWith(32));
    // saveAs() stores the first version and each of the two setConfig() calls adds one: 1 + 2 = 3.
    QTRY_COMPARE(db->versions(QStringLiteral("shift")).size(), 3);
    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("default")));
    // The configuration in use cannot be deleted, so "shift" has to be left before the delete can
    // get as far as its question.
    dialog->selectSelected();
    QTRY_COMPARE(dialog->currentName(), QStringLiteral("default"));
    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("shift")));

    // Captures both attempts below: after "Keep" there must be no message about a delete, after
    // "Delete" exactly one.
    MessageCapture log;
    ShownQuestion kept;
    answerNextQuestion(QStringLiteral("Keep"), &kept);
    dialog->deleteSelected();
    QVERIFY(kept.shown);
    QCOMPARE(kept.text, QStringLiteral("Delete the configuration 'shift' and all its 3 stored versions? "
                                       "This cannot be undone."));
    QCOMPARE(kept.defaultButton, QStringLiteral("Keep"));
    QVERIFY(names(dialog->listWidget()).contains(QStringLiteral("shift")));
    QCOMPARE(db->versions(QStringLiteral("shift")).size(), 3);
    QVERIFY(!log.contains(QStringLiteral("deleted")));

    // Selected again, so the second attempt does not depend on which row the first one left
    // current.
    QVERIFY(selectRow(dialog->listWidget(), QStringLiteral("shift")));
    ShownQuestion confirmed;
    answerNextQuestion(QStringLiteral("Delete"), &confirmed);
    dialog->deleteSelected();
    QVERIFY(confirmed.shown);
    QCOMPARE(dialog->lastError(), QString());
    QVERIFY(!names(dialog->listWidget()).contains(QStringLiteral("shift")));
    QCOMPARE(db->versions(QStringLiteral("shift")).size(), 0);
    // The message still gives 3 although the store now has 0 versions, so the count has to be
    // taken before the delete.
    QCOMPARE(log.messages(QtInfoMsg).filter(QStringLiteral("Configuration 'shift' deleted with its 3 stored versions")).size(), 1);

    // The question for one version, and for a store that cannot count.
    QCOMPARE(ConfigurationManagerDialog::deleteQuestion(QStringLiteral("x"), 1),
             QStringLiteral("Delete the configuration 'x' and its one stored version? This cannot be undone."));
    // A count of -1 means unknown; the question then leaves the number out instead of printing it.
    QCOMPARE(ConfigurationManagerDialog::deleteQuestion(QStringLiteral("x"), -1),
             QStringLiteral("Delete the configuration 'x' and all its stored versions? This cannot be undone."));
}

QTEST_MAIN(tst_ConfigurationManagerDialog)
#include "tst_ConfigurationManagerDialog.moc"
