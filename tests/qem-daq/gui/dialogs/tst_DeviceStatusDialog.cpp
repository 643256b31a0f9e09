// The device-status dialog shows only the blocks the board has, and a new status of the same board
// keeps what the operator opened and selected; another board starts collapsed.

#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>

#include <QComboBox>
#include <QDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The two boards differ only in the second number, so telling them apart needs the whole index.
const DeviceIndex boardA(0x1C, 1);
const DeviceIndex boardB(0x1C, 2);

// Fills only the run statistics and the TDC block. The other optional blocks stay unset, which is
// what the test for absent blocks relies on.
ModularDeviceStatus status(const DeviceIndex &index, quint32 accepted)
{
    ModularDeviceStatus s;
    s.index = index;
    s.connected = true;
    RunStatistic run;
    // The tests pass a different number for each status (5, 6, 7 or 9) and read it back from the
    // first row under "counters" to see which status is on display.
    run.counters[RunStatistic::AcceptedEvents] = accepted;
    s.runStatistic = run;
    TdcCoreStatus tdc;
    // Two entries give the rows "0" and "1", so a test can select a row that is not simply the
    // first.
    tdc.hptdcStatus = {HptdcStatus(), HptdcStatus()};
    s.tdcCoreStatus = tdc;
    return s;
}

// Looks at direct children only and compares the first column. The parent is dereferenced
// unchecked, so in nested calls the inner row has to exist. Passing invisibleRootItem() makes it
// work for top-level rows too.
QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

QStringList topLevelNames(QTreeWidget *tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

} // namespace

// Each test builds its own dialog, feeds it statuses and reads the tree back. Rows are looked up
// by name again after each setStatus(), because a refresh may replace the items and leave earlier
// pointers dangling.
class tst_DeviceStatusDialog : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheBlocksTheBoardHas()
    {
        DeviceStatusDialog dialog;
        dialog.setStatus(status(boardA, 5));
        dialog.setIndex(boardA);
        const QStringList names = topLevelNames(dialog.treeWidget());
        QVERIFY(names.contains(QStringLiteral("runStatistic")));
        QVERIFY(names.contains(QStringLiteral("tdcCoreStatus")));
        // Blocks of other families (and blocks not read) are left out, not listed as "(none)".
        QVERIFY2(!names.contains(QStringLiteral("wrStatus")), qPrintable(names.join(',')));
        QVERIFY(!names.contains(QStringLiteral("gix40LvdsTofTriggerStatus")));
        QVERIFY(!names.contains(QStringLiteral("sdbModules"))); // empty list
        // The last argument is the column: the search covers the value column at every depth, not
        // just the top-level names.
        QVERIFY(dialog.treeWidget()->findItems(QStringLiteral("(none)"), Qt::MatchExactly | Qt::MatchRecursive, 1).isEmpty());
    }

    void refreshKeepsExpansionAndSelection()
    {
        DeviceStatusDialog dialog;
        dialog.resize(520, 600);
        dialog.show();
        dialog.setStatus(status(boardA, 5));
        dialog.setIndex(boardA);
        QTreeWidget *tree = dialog.treeWidget();
        QTreeWidgetItem *tdc = child(tree->invisibleRootItem(), QStringLiteral("tdcCoreStatus"));
        QVERIFY(tdc);
        tdc->setExpanded(true);
        QTreeWidgetItem *chips = child(tdc, QStringLiteral("hptdcStatus"));
        QVERIFY(chips);
        chips->setExpanded(true);
        // The selected row lies two levels below its block, so the refresh has to restore the
        // whole path to it: tdcCoreStatus, hptdcStatus, 1.
        tree->setCurrentItem(child(chips, QStringLiteral("1")));

        dialog.setStatus(status(boardA, 6));
        tdc = child(tree->invisibleRootItem(), QStringLiteral("tdcCoreStatus"));
        QVERIFY(tdc && tdc->isExpanded());
        chips = child(tdc, QStringLiteral("hptdcStatus"));
        QVERIFY(chips && chips->isExpanded());
        QVERIFY(tree->currentItem());
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("1"));
        // A row name like "1" is just a position in a list and may occur under other branches, so
        // the parent is compared as well.
        QCOMPARE(tree->currentItem()->parent(), chips);
        // The refresh shows the new values.
        QTreeWidgetItem *counters = child(child(tree->invisibleRootItem(), QStringLiteral("runStatistic")), QStringLiteral("counters"));
        QVERIFY(counters);
        // Row 0 is the accepted-events counter, which went from 5 in the first status to 6 in the
        // second.
        QCOMPARE(counters->child(0)->text(1), QStringLiteral("6"));

        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/qem-daq");
        // QPixmap::save() does not create directories and returns false if the target is missing,
        // so the path is made first.
        QDir().mkpath(dir);
        QVERIFY(dialog.grab().save(dir + QStringLiteral("/dialog-device-status-refreshed.png")));

        // Another board is shown from the top, collapsed.
        dialog.setStatus(status(boardB, 1));
        // A status for another board does not switch the view by itself; setIndex() does. The
        // branch opened for the first board must not carry over to this one.
        dialog.setIndex(boardB);
        tdc = child(tree->invisibleRootItem(), QStringLiteral("tdcCoreStatus"));
        QVERIFY(tdc && !tdc->isExpanded());
    }

    // Opened without a board picked in the window: the first board is shown, and the dialog's own
    // board list picks another one.
    void theDialogsOwnBoardChoiceCounts()
    {
        DeviceStatusDialog dialog;
        QCOMPARE(dialog.deviceBox()->count(), 0);
        dialog.setStatus(status(boardA, 5));
        dialog.setStatus(status(boardB, 9));
        dialog.show();
        // setIndex() has not been called at this point, so whatever the tree shows now was chosen
        // by the dialog itself.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!topLevelNames(dialog.treeWidget()).isEmpty());
        QCOMPARE(dialog.deviceBox()->count(), 2);
        QCOMPARE(dialog.deviceBox()->currentText(), boardA.toString());

        // The list stands on the first board, so one Down key moves it to the second.
        QTest::keyClick(dialog.deviceBox(), Qt::Key_Down); // as the operator does on a focused list
        QCOMPARE(dialog.index(), boardB);
        QCOMPARE(dialog.deviceBox()->currentText(), boardB.toString());
        QTreeWidgetItem *counters = child(child(dialog.treeWidget()->invisibleRootItem(), QStringLiteral("runStatistic")),
                                          QStringLiteral("counters"));
        QVERIFY(counters);
        // 9 was given to the second board alone, so the tree has followed the choice and not just
        // index().
        QCOMPARE(counters->child(0)->text(1), QStringLiteral("9"));
        // Picked in the window: the list follows.
        dialog.setIndex(boardA);
        QCOMPARE(dialog.deviceBox()->currentText(), boardA.toString());
    }

    // A branch the operator closed stays closed, even with the selected row inside it.
    void collapsedBranchStaysCollapsed()
    {
        DeviceStatusDialog dialog;
        dialog.show();
        dialog.setStatus(status(boardA, 5));
        dialog.setIndex(boardA);
        QTreeWidget *tree = dialog.treeWidget();
        QTreeWidgetItem *tdc = child(tree->invisibleRootItem(), QStringLiteral("tdcCoreStatus"));
        tdc->setExpanded(true);
        QTreeWidgetItem *chips = child(tdc, QStringLiteral("hptdcStatus"));
        chips->setExpanded(true);
        // The order matters: the row is made current while its branch is open, and the branch is
        // closed afterwards. Making an item current in a visible QTreeView scrolls to it and opens
        // its closed parents, so restoring the selection after a refresh could reopen the branch.
        tree->setCurrentItem(child(chips, QStringLiteral("1")));
        chips->setExpanded(false);

        dialog.setStatus(status(boardA, 6));
        tdc = child(tree->invisibleRootItem(), QStringLiteral("tdcCoreStatus"));
        QVERIFY(tdc->isExpanded());
        chips = child(tdc, QStringLiteral("hptdcStatus"));
        QVERIFY(!chips->isExpanded());
        // A second refresh starts from the tree the first one left, so the closed state has to
        // survive being saved and restored repeatedly.
        dialog.setStatus(status(boardA, 7));
        QVERIFY(!child(child(tree->invisibleRootItem(), QStringLiteral("tdcCoreStatus")), QStringLiteral("hptdcStatus"))
                     ->isExpanded());
    }

    // Readings the board does not make (zero) and texts it leaves empty are not shown.
    void onlyTheFieldsTheBoardReports()
    {
        ModularDeviceStatus s = status(boardA, 5);
        SensorsStatus sensors;
        // The one plain reading that is set. The fan, uptime and vccInt fields keep their defaults
        // and are expected to be missing below.
        sensors.boardTemp = 310;
        sensors.temps.insert(QStringLiteral("fpga"), 41.5);
        PowerSensor rail;
        // The map has an entry, but its only rail carries no reading, so the whole "power" branch
        // has to be missing, not just the rail.
        sensors.power.insert(QStringLiteral("3V3"), rail); // not measured
        s.sensors = sensors;
        // Only this text is filled, so of the sdbData fields checked below gitHash is shown and
        // the four empty ones are not.
        s.sdbData.gitHash = QStringLiteral("abc123");
        DeviceStatusDialog dialog;
        dialog.setStatus(s);
        dialog.setIndex(boardA);
        QTreeWidgetItem *shown = child(dialog.treeWidget()->invisibleRootItem(), QStringLiteral("sensors"));
        QVERIFY(shown);
        QVERIFY(child(shown, QStringLiteral("boardTemp")));
        QVERIFY(child(shown, QStringLiteral("temps")));
        // The field name doubles as the failure message, which tells which pass of the loop
        // failed.
        for (const char *absent : {"fanSpeed", "fanCount", "uptime", "vccInt", "power"})
            QVERIFY2(!child(shown, QLatin1String(absent)), absent);
        QTreeWidgetItem *sdb = child(dialog.treeWidget()->invisibleRootItem(), QStringLiteral("sdbData"));
        QVERIFY(sdb);
        QVERIFY(child(sdb, QStringLiteral("gitHash")));
        for (const char *absent : {"buildDate", "buildHost", "builder", "toolVersion"})
            QVERIFY2(!child(sdb, QLatin1String(absent)), absent);
    }
};

// QTEST_MAIN creates the QApplication that widgets need before the first dialog is built.
QTEST_MAIN(tst_DeviceStatusDialog)
#include "tst_DeviceStatusDialog.moc"
