// The board/channel model and its tree view: layout from the configuration, the operator's checks
// as configChanged, silence of the setters, editing switched off, and the view's channel mode.

#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

namespace {

const DeviceIndex a(0xD3, 0x11);
const DeviceIndex b(0xD3, 0x12);

// findDevice() creates a missing entry, which is how both boards get in. a is enabled with the
// given channel count; b has no channels and keeps its default state, disabled.
BaseDeviceAppConfig twoBoards(int channelsOfA = 16)
{
    BaseDeviceAppConfig config;
    config.findDevice(a).ovikCoreConfig.setNCh(channelsOfA);
    config.findDevice(a).enabled = true;
    config.findDevice(b).ovikCoreConfig.setNCh(0);
    return config;
}

} // namespace

class tst_DeviceChModel : public QObject
{
    Q_OBJECT

private slots:
    void layoutFollowsConfiguration();
    void checksGoOutAsConfiguration();
    void settersStaySilent();
    void disabledModelRefusesChecks();
    void viewShowsChannelsOnlyWhenSeparate();
    void viewFitsColumnsOnceAfterABurst();
};

// The model resets only when the layout changes, that is the boards or their channel counts; other
// values go out as dataChanged. The reset count runs 1 for the first configuration, still 1 after
// a mask change, 2 after the change from 16 to 8 channels.
void tst_DeviceChModel::layoutFollowsConfiguration()
{
    DeviceChModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setConfig(1, twoBoards());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    // This index is used again after the second configuration, which works because no reset comes
    // between. After a rebuild the board's index is fetched anew.
    const QModelIndex boardA = model.boardIndex(a);
    QCOMPARE(model.rowCount(boardA), 16);
    QCOMPARE(model.rowCount(model.boardIndex(b)), 0);
    const QModelIndex ch3 = model.index(3, 0, boardA);
    QCOMPARE(model.parent(ch3), boardA);
    QCOMPARE(model.deviceIndexOf(ch3), a);
    QCOMPARE(model.channelOf(ch3), 3);
    QCOMPARE(model.data(ch3).toString(), QStringLiteral("ch 3"));
    QCOMPARE(model.data(model.boardIndex(a, DeviceChModel::EnabledColumn), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Values only: no reset, the views repaint.
    BaseDeviceAppConfig config = twoBoards();
    // Channel n belongs to bit n of the mask: clearing 1 << 3 unchecks the box of channel 3.
    config.findDevice(a).trigCtrlStatConfig.chTrigEnMask &= ~quint64(1 << 3);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setConfig(2, config);
    QCOMPARE(reset.count(), 1);
    QVERIFY(changed.count() > 0);
    QCOMPARE(model.data(model.index(3, DeviceChModel::EnabledColumn, boardA), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A channel count change rebuilds.
    model.setConfig(3, twoBoards(8));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(model.boardIndex(a)), 8);
    // More channels than the mask has bits are not offered.
    model.setConfig(4, twoBoards(200));
    QCOMPARE(model.rowCount(model.boardIndex(a)), 64);
    model.setConfig(5, BaseDeviceAppConfig());
    QCOMPARE(model.rowCount(), 0);
}

// A check goes out as the whole configuration with one value changed, so the receiver needs no
// knowledge of the cell.
void tst_DeviceChModel::checksGoOutAsConfiguration()
{
    DeviceChModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setConfig(1, twoBoards());
    QSignalSpy sent(&model, &DeviceChModel::configChanged);

    // b starts disabled, which makes this a real change.
    QVERIFY(model.setData(model.boardIndex(b, DeviceChModel::EnabledColumn), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(sent.count(), 1);
    QVERIFY(sent.takeFirst().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(b).enabled);

    const QModelIndex ch5 = model.index(5, DeviceChModel::EnabledColumn, model.boardIndex(a));
    QVERIFY(model.setData(ch5, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(sent.count(), 1);
    const auto config = sent.takeFirst().at(0).value<BaseDeviceAppConfig>();
    // Starting from a mask of all ones, just bit 5 is cleared: 0xFFFFFFFFFFFFFFDF.
    QCOMPARE(config.deviceConfigs.value(a).trigCtrlStatConfig.chTrigEnMask, ~quint64(0) & ~(quint64(1) << 5));
    QCOMPARE(config.deviceConfigs.value(b).trigCtrlStatConfig.chTrigEnMask, ~quint64(0)); // other board untouched

    // No setConfig() has come back, yet the repeat counts as no change: the model keeps the edit
    // itself. It still returns true, as the cell has the wanted value.
    QVERIFY(model.setData(ch5, Qt::Unchecked, Qt::CheckStateRole)); // no change, nothing sent
    QCOMPARE(sent.count(), 0);
    // The name column has no check box, so the check is refused there even though the model is
    // enabled.
    QVERIFY(!model.setData(model.boardIndex(a, DeviceChModel::NameColumn), Qt::Checked, Qt::CheckStateRole));
}

// Configurations, statuses and the edit lock come from outside and must not return as the
// operator's edits.
void tst_DeviceChModel::settersStaySilent()
{
    DeviceChModel model;
    QSignalSpy sent(&model, &DeviceChModel::configChanged);
    model.setConfig(1, twoBoards());
    // Four channels instead of 16 force a rebuild, so that path is covered as well.
    model.setConfig(2, twoBoards(4));
    ModularDeviceStatus status;
    status.index = a;
    status.connected = true;
    model.deviceStatusUpdated(status);
    model.setEnabled(false);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(model.data(model.boardIndex(a, DeviceChModel::StateColumn)).toString(), QStringLiteral("Connected"));
    // A board without a status has an empty state here, where the status table writes "No status".
    QCOMPARE(model.data(model.boardIndex(b, DeviceChModel::StateColumn)).toString(), QString());
}

void tst_DeviceChModel::disabledModelRefusesChecks()
{
    DeviceChModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setConfig(1, twoBoards());
    model.setEnabled(false);
    // b is disabled, so checking it would be a change, and the missing signal below proves the
    // lock.
    const QModelIndex cell = model.boardIndex(b, DeviceChModel::EnabledColumn);
    QVERIFY(!(model.flags(cell) & Qt::ItemIsUserCheckable));
    // The locked box is drawn greyed; the board's name and state stay legible.
    QVERIFY(!(model.flags(cell) & Qt::ItemIsEnabled));
    QVERIFY(model.flags(model.boardIndex(b, DeviceChModel::NameColumn)) & Qt::ItemIsEnabled);
    QVERIFY(model.flags(model.boardIndex(b, DeviceChModel::StateColumn)) & Qt::ItemIsEnabled);
    QSignalSpy sent(&model, &DeviceChModel::configChanged);
    // Refused by setData() itself, since a caller need not ask flags() first.
    QVERIFY(!model.setData(cell, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(sent.count(), 0);
    model.setEnabled(true);
    QVERIFY(model.flags(cell) & Qt::ItemIsUserCheckable);
    QVERIFY(model.flags(cell) & Qt::ItemIsEnabled);
}

// A board is expanded when channels are shown separately and the board is connected. Both
// conditions are switched here to show that neither alone opens it.
void tst_DeviceChModel::viewShowsChannelsOnlyWhenSeparate()
{
    DeviceChModel model;
    DeviceChTreeView view;
    // The model is still empty here; the view has to follow the layout that setConfig() brings
    // later.
    view.setTreeModel(&model);
    model.setConfig(1, twoBoards());
    const QModelIndex boardA = model.boardIndex(a);
    QVERIFY(!view.rootIsDecorated());
    QVERIFY(!view.isExpanded(boardA));

    ModularDeviceStatus status;
    status.index = a;
    status.connected = true;
    view.deviceStatusUpdated(status); // remembered: opens once channels show
    QVERIFY(!view.isExpanded(boardA));
    view.setseparateChEn(true);
    QVERIFY(view.rootIsDecorated());
    QVERIFY(view.isExpanded(boardA));
    view.setseparateChEn(false);
    QVERIFY(!view.isExpanded(boardA));
    view.setseparateChEn(true);
    QVERIFY(view.isExpanded(boardA)); // the view's own collapse does not forget it

    // Boards the device list does not name are hidden.
    DeviceIndexEnabledMap list;
    list.insert(a, DeviceIndexEnabled(a, true));
    // Names a alone. Hiding is the view's matter: b keeps its row in the model, which is why its
    // row number can still be asked for. The invalid parent index stands for the top level.
    view.setDeviceList(list);
    QVERIFY(!view.isRowHidden(boardA.row(), QModelIndex()));
    QVERIFY(view.isRowHidden(model.boardIndex(b).row(), QModelIndex()));
}

// Fitting the columns is put off to the event loop, so twelve layouts in a row cost one fit. The
// loop below does not return to the event loop, hence no resize may show up until QTRY_VERIFY lets
// events run.
void tst_DeviceChModel::viewFitsColumnsOnceAfterABurst()
{
    DeviceChModel model;
    DeviceChTreeView view;
    view.setTreeModel(&model);
    QSignalSpy resized(view.header(), &QHeaderView::sectionResized);
    // Boards with ever longer names join one by one in one pass, as boards connecting together
    // do at start-up: every configuration is a new layout.
    BaseDeviceAppConfig config;
    for (int digits = 1; digits <= 12; ++digits) {
        // Gives a serial of as many hex digits F as the counter says: 3 gives 0xFFF, 12 gives
        // 0xFFFFFFFFFFFF. The counter doubles as the rising configuration key.
        config.findDevice(DeviceIndex(0xD3, (quint64(1) << (4 * digits)) - 1)).enabled = true;
        model.setConfig(digits, config);
    }
    QCOMPARE(model.rowCount(), 12);
    QCOMPARE(resized.count(), 0);
    // One fit, to the last layout, on the next pass.
    QTRY_VERIFY(!resized.isEmpty());
    // One fit may resize several columns, so only the name column is counted. The signal's first
    // argument is the column; the comparison adds 1 or 0.
    int nameResizes = 0;
    for (const QList<QVariant> &args : qAsConst(resized))
        nameResizes += args.at(0).toInt() == DeviceChModel::NameColumn;
    QCOMPARE(nameResizes, 1);
    // Its width is the reference: had the delayed fit used an earlier layout with shorter names,
    // the two widths would differ.
    DeviceChTreeView fresh; // fits at once to the model as it stands
    fresh.setTreeModel(&model);
    QCOMPARE(view.columnWidth(DeviceChModel::NameColumn), fresh.columnWidth(DeviceChModel::NameColumn));
}

QTEST_MAIN(tst_DeviceChModel)
#include "tst_DeviceChModel.moc"
