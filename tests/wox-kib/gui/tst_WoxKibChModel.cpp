// The channel model: its tree of "All", controllers and input channels, the shaper, delay and
// enable edits committed 100 ms after the last one, the link-status columns with their texts and
// colours, the counters counted from the base "Reset counters" takes, and editability.

#include "gui/WoxKibChModel.h"
#include "gui/WoxKibChWidget.h"

#include "Screenshot.h"

#include <QColor>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

namespace {

// Serial 0x1A sorts before 0x2B, so boardA is row 0 under "All" and boardB row 1. The tests below
// rely on this order.
const DeviceIndex boardA(0xE6, 0x1A);
const DeviceIndex boardB(0xE6, 0x2B);

// Every per-channel list gets the same length, with values that tell the columns apart: shaper 1,
// delay 2, TOF enable off, Lum enable on. Tests that need lists of unequal length change them
// afterwards.
BaseDeviceAppConfig twoControllers(int delays = 4)
{
    BaseDeviceAppConfig config;
    for (const DeviceIndex &index : {boardA, boardB}) {
        // The configuration starts empty, so findDevice() adds the entry here and returns a
        // reference through which it is filled in.
        ModularDeviceConfig &board = config.findDevice(index);
        board.enabled = true;
        board.woxKibConfig.inDelay = QVector<unsigned short>(delays, 2);
        board.woxKibConfig.inShaper = QVector<unsigned short>(delays, 1);
        board.gix16SfpTofEn = QVector<bool>(delays, false);
        board.gix16SfpLumEn = QVector<bool>(delays, true);
    }
    return config;
}

// Gives every channel the same report. Bit slip 2 and input delay 9 are fixed and are expected
// back in columns 6 and 7; status and error count vary by test.
GixDecDesStatus linkStatus(int channels, quint16 status, quint32 errors)
{
    GixDecDesStatus link(channels);
    for (GixDecDesChStatus &ch : link) {
        ch.status = status;
        ch.bitSlip = 2;
        ch.iDelay = 9;
        ch.rxCodeErrCnt = errors;
    }
    return link;
}

} // namespace

// Cells are addressed by column number throughout: 0 name, 1 shaper, 2 delay, 3 TOF enable, 4 Lum
// enable, 5 link status, 6 bit slip, 7 input delay, 8 receive code errors. The tree has three
// levels, so model.index(0, 0, model.index(0, 0)) is the first controller and its children are the
// channels.
class tst_WoxKibChModel : public QObject
{
    Q_OBJECT
private slots:
    void treeOfEnabledControllers_data();
    void treeOfEnabledControllers();
    void channelCountFromDelaysAndBuildParameters();
    void editsCommitOnceAfterTheBurst();
    void checkStatesAndTheirRecursion();
    void linkStatusTextsAndColours_data();
    void linkStatusTextsAndColours();
    void countersFromTheResetBase();
    void notEditableMeansNothingEnabled();
    void otherKindsSizeNothing();
    void shaperOrDelayChangeRefreshesTheView();
    void widgetDuringARun();
    void widgetAsksForEveryColumn();
};

void tst_WoxKibChModel::treeOfEnabledControllers_data()
{
    QTest::addColumn<BaseDeviceAppConfig>("config");
    QTest::addColumn<int>("controllers");
    QTest::newRow("no controller: empty tree") << BaseDeviceAppConfig() << 0;
    QTest::newRow("two controllers") << twoControllers() << 2;
    BaseDeviceAppConfig oneDisabled = twoControllers();
    // The board stays in the configuration with its lists intact; clearing the flag alone takes
    // its row away.
    oneDisabled.findDevice(boardB).enabled = false;
    QTest::newRow("a disabled one has no row") << oneDisabled << 1;
    BaseDeviceAppConfig otherKind = twoControllers();
    otherKind.findDevice(DeviceIndex(0xE5, 3)).enabled = true;
    QTest::newRow("other kinds have no row") << otherKind << 2;
}

void tst_WoxKibChModel::treeOfEnabledControllers()
{
    QFETCH(BaseDeviceAppConfig, config);
    QFETCH(int, controllers);
    WoxKibChModel model;
    model.setConfig(1, config);
    if (controllers == 0) {
        // With no controller even the "All" row is absent, so the root has no rows at all.
        QCOMPARE(model.rowCount(), 0);
        return;
    }
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 9);
    const QModelIndex all = model.index(0, 0);
    QCOMPARE(all.data().toString(), QStringLiteral("All"));
    QVERIFY(!model.parent(all).isValid());
    QCOMPARE(model.rowCount(all), controllers);
    const QModelIndex first = model.index(0, 0, all);
    QCOMPARE(first.data().toString(), boardA.getSerialStr());
    QCOMPARE(model.parent(first), all);
    QCOMPARE(model.rowCount(first), 4);
    const QModelIndex ch3 = model.index(3, 0, first);
    QCOMPARE(ch3.data().toString(), QStringLiteral("3"));
    QCOMPARE(model.parent(ch3), first);
    QCOMPARE(model.index(3, 2, first).data(Qt::EditRole).toInt(), 2);
    // The user role of a shaper cell gives 65535, the largest value that fits the unsigned short
    // it is stored in.
    QCOMPARE(model.index(3, 1, first).data(Qt::UserRole).toInt(), 65535);
    QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), QStringLiteral("Rx code err cnt"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("In. shaper"));
}

void tst_WoxKibChModel::channelCountFromDelaysAndBuildParameters()
{
    WoxKibChModel model;
    BaseDeviceAppConfig config = twoControllers();
    // Ten delays, eight shapers and four enables: the row count follows the ten delays, and the
    // shorter lists leave cells without a stored value.
    config.findDevice(boardA).woxKibConfig.inDelay = QVector<unsigned short>(10, 2);
    config.findDevice(boardA).woxKibConfig.inShaper = QVector<unsigned short>(8, 1);
    model.setConfig(1, config);
    const QModelIndex a = model.index(0, 0, model.index(0, 0));
    QCOMPARE(model.rowCount(a), 10);
    QCOMPARE(model.index(9, 1, a).data(Qt::EditRole).toInt(), 0); // beyond the shapers
    QSignalSpy commits(&model, &WoxKibChModel::configChanged);
    // Writing past the end lengthens the shaper list up to the edited channel: from 8 entries to
    // 10, with 0 filled in at index 8 and 7 stored at index 9.
    QVERIFY(model.setData(model.index(9, 1, a), 7, Qt::EditRole));
    QTRY_COMPARE(commits.count(), 1);
    QCOMPARE(commits.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(boardA).woxKibConfig.inShaper,
             (QVector<unsigned short>{1, 1, 1, 1, 1, 1, 1, 1, 0, 7}));

    // Build parameters grow both lists, rebuild the tree and commit at once; the same again nothing.
    commits.clear();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // The first number, 16, becomes the length of boardB's shaper and delay lists, which had 4
    // entries each. The counts are read straight after the call, so this commit does not go
    // through the 100 ms timer.
    model.setWoxKibBp(boardB, {16, 8});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(commits.count(), 1);
    const BaseDeviceAppConfig sent = commits.last().at(0).value<BaseDeviceAppConfig>();
    QCOMPARE(sent.deviceConfigs.value(boardB).woxKibConfig.inShaper.size(), 16);
    QCOMPARE(sent.deviceConfigs.value(boardB).woxKibConfig.inDelay.size(), 16);
    QCOMPARE(model.rowCount(model.index(1, 0, model.index(0, 0))), 16);
    model.setWoxKibBp(boardB, {16, 8});
    QCOMPARE(commits.count(), 1);
    QCOMPARE(resets.count(), 1);
}

void tst_WoxKibChModel::editsCommitOnceAfterTheBurst()
{
    WoxKibChModel model;
    model.setConfig(1, twoControllers());
    const QModelIndex a = model.index(0, 0, model.index(0, 0));
    QSignalSpy commits(&model, &WoxKibChModel::configChanged);
    QCOMPARE(model.commitDelay(), 100);
    // Three edits in three different columns fall within one commit delay, and the single
    // configuration sent afterwards has to carry them all.
    QVERIFY(model.setData(model.index(0, 1, a), 11, Qt::EditRole));
    // 70000 - 65536 = 4464 is what gets stored. The edit is accepted, not refused, although the
    // value is out of range.
    QVERIFY(model.setData(model.index(1, 2, a), 70000, Qt::EditRole)); // cut to 16 bits
    QVERIFY(model.setData(model.index(2, 3, a), Qt::Checked, Qt::CheckStateRole));
    // setData() itself sends nothing; the commit needs the event loop, which runs in the wait
    // below.
    QCOMPARE(commits.count(), 0);
    QVERIFY(commits.wait(1000));
    QCOMPARE(commits.count(), 1);
    // The commit timer's run ended with that one commit: nothing more is pending.
    QVERIFY(!model.commitTimer->isActive());
    const ModularDeviceConfig board = commits.first().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(boardA);
    QCOMPARE(board.woxKibConfig.inShaper.at(0), quint16(11));
    QCOMPARE(board.woxKibConfig.inDelay.at(1), quint16(70000 & 0xFFFF));
    QCOMPARE(board.gix16SfpTofEn.at(2), true);

    // Not editable: the "All" row, names, status columns.
    QVERIFY(!model.setData(model.index(0, 1, model.index(0, 0)), 3, Qt::EditRole));
    QVERIFY(!model.setData(model.index(0, 0, a), 3, Qt::EditRole));
    QVERIFY(!model.setData(model.index(0, 6, a), 3, Qt::EditRole));
    QVERIFY(!model.setData(QModelIndex(), 3, Qt::EditRole));
}

void tst_WoxKibChModel::checkStatesAndTheirRecursion()
{
    WoxKibChModel model;
    BaseDeviceAppConfig config = twoControllers();
    // boardB has four channel rows from its delays but just two TOF enables, one on and one off,
    // so its controller row reads partially checked.
    config.findDevice(boardB).gix16SfpTofEn = {true, false}; // channels 2 and 3 have no enable
    model.setConfig(1, config);
    const QModelIndex all = model.index(0, 0);
    const QModelIndex a = model.index(0, 0, all);
    const QModelIndex b = model.index(1, 0, all);
    QCOMPARE(model.index(0, 4, a).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.index(0, 3, a).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(model.index(1, 3, all).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // A channel without an enable entry returns no check state, so a view draws no box for it.
    // Unlike a shaper edit past the end of its list, setting it is refused and does not lengthen
    // the list.
    QVERIFY(!model.index(3, 3, b).data(Qt::CheckStateRole).isValid());
    QVERIFY(!model.setData(model.index(3, 3, b), Qt::Checked, Qt::CheckStateRole));

    // A controller row sets all its channels; the "All" row changes nothing.
    QVERIFY(model.setData(model.index(0, 3, all), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model.index(0, 3, all).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The controller row and its last channel must agree, which shows that the change reached the
    // end of the list.
    QCOMPARE(model.index(0, 3, all).data(Qt::CheckStateRole).toInt(), model.index(3, 3, a).data(Qt::CheckStateRole).toInt());
    QVERIFY(!model.setData(model.index(0, 3, QModelIndex()), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.index(0, 3, all).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

// Bit 0 means receiver locked, bit 1 word aligned, bit 2 code error. The text is "Ok" when the low
// three bits are 011, otherwise those bits in binary with bit 2 first: status 6 gives "110".
void tst_WoxKibChModel::linkStatusTextsAndColours_data()
{
    QTest::addColumn<quint16>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("good link") << quint16(3) << "Ok" << false << "Rx locked\nWord aligned";
    QTest::newRow("not aligned, code error") << quint16(6) << "110" << true << "Rx not locked\nWord aligned\nCode error";
    QTest::newRow("locked only") << quint16(1) << "001" << true << "Rx locked\nWord not aligned";
    QTest::newRow("nothing") << quint16(0) << "000" << true << "Rx not locked\nWord not aligned";
    // 0xB is binary 1011. The low three bits are still 011, so the link counts as good, and bit 3
    // appears in the tool tip alone.
    QTest::newRow("good with more bits") << quint16(0xB) << "Ok" << false << "Rx locked\nWord aligned\nBit 3 set";
}

void tst_WoxKibChModel::linkStatusTextsAndColours()
{
    QFETCH(quint16, status);
    QFETCH(QString, text);
    QFETCH(bool, red);
    QFETCH(QString, toolTip);
    WoxKibChModel model;
    model.setConfig(1, twoControllers());
    const QModelIndex a = model.index(0, 0, model.index(0, 0));
    QVERIFY(!model.index(0, 5, a).data().isValid()); // no status yet
    model.setGixDecDesStatus(boardA, linkStatus(4, status, 12));
    QCOMPARE(model.index(0, 5, a).data().toString(), text);
    // A good link need not supply a colour: an empty variant converts to an invalid QColor, which
    // is not equal to red.
    QCOMPARE(model.index(0, 5, a).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), red);
    QCOMPARE(model.index(0, 5, a).data(Qt::ToolTipRole).toString(), toolTip);
    QCOMPARE(model.index(0, 6, a).data().toInt(), 2);
    QCOMPARE(model.index(0, 7, a).data().toInt(), 9);
    // Rows beyond the reported channels, and controllers without a report, show nothing.
    model.setGixDecDesStatus(boardA, linkStatus(2, status, 12));
    QVERIFY(!model.index(3, 5, a).data().isValid());
    QVERIFY(!model.index(0, 5, model.index(1, 0, model.index(0, 0))).data().isValid());
}

void tst_WoxKibChModel::countersFromTheResetBase()
{
    WoxKibChModel model;
    model.setConfig(1, twoControllers());
    const QModelIndex a = model.index(0, 0, model.index(0, 0));
    model.setGixDecDesStatus(boardA, linkStatus(4, 3, 7));
    QCOMPARE(model.index(0, 8, a).data().toString(), QLocale().toString(7));
    QCOMPARE(model.index(0, 8, a).data(Qt::ToolTipRole).toString(), QLocale().toString(7));
    // Takes the current count of 7 as the base: a later report of 10 then shows 3, and the tool
    // tip spells out the subtraction.
    model.resetCounters();
    model.setGixDecDesStatus(boardA, linkStatus(4, 3, 10));
    QCOMPARE(model.index(0, 8, a).data().toString(), QStringLiteral("3"));
    QCOMPARE(model.index(0, 8, a).data(Qt::ToolTipRole).toString(), QStringLiteral("10 - 7"));
    // The counter wraps: the difference is taken in 32 bits.
    model.setGixDecDesStatus(boardA, linkStatus(4, 3, 2));
    // 2 - 7 in 32 bits is 4294967291, shown in the locale's number format.
    QCOMPARE(model.index(0, 8, a).data().toString(), QLocale().toString(quint32(2 - 7)));
    model.setGixDecDesStatus(boardA, linkStatus(4, 3, 1234567));
    // With the base of 7 still in force the cell would read 1234560; dropping the base on
    // connection gives the full 1234567.
    model.onDeviceConnected(boardA); // a reconnected board counts from 0 again
    QCOMPARE(model.index(0, 8, a).data().toString(), QLocale().toString(1234567));
}

void tst_WoxKibChModel::notEditableMeansNothingEnabled()
{
    WoxKibChModel model;
    model.setConfig(1, twoControllers());
    const QModelIndex all = model.index(0, 0);
    const QModelIndex a = model.index(0, 0, all);
    QVERIFY(model.flags(model.index(0, 1, a)) & Qt::ItemIsEditable);
    QVERIFY(model.flags(model.index(0, 3, a)) & Qt::ItemIsUserCheckable);
    QVERIFY(model.flags(model.index(0, 3, a)) & Qt::ItemIsEnabled);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setEditable(false);
    // One announcement per parent: the root's rows, "All"'s and each controller's.
    QCOMPARE(changed.count(), 4);
    // Qt requires both corners of a dataChanged range to have the same parent, so one signal
    // cannot span several levels of the tree.
    for (const QList<QVariant> &signal : changed)
        QCOMPARE(signal.at(0).toModelIndex().parent(), signal.at(1).toModelIndex().parent());
    for (int column = 0; column < 9; ++column)
        QVERIFY(!(model.flags(model.index(0, column, a)) & Qt::ItemIsEnabled));
    // Setting the same state again must not announce anything, so the count stays at 4.
    model.setEditable(false);
    QCOMPARE(changed.count(), 4);
    model.setEditable(true);
    QVERIFY(model.flags(model.index(0, 2, a)) & Qt::ItemIsEnabled);

    // A model without rows has no valid index to announce, so the change of state stays silent.
    WoxKibChModel empty;
    QSignalSpy none(&empty, &QAbstractItemModel::dataChanged);
    empty.setEditable(false);
    QCOMPARE(none.count(), 0);
}

void tst_WoxKibChModel::otherKindsSizeNothing()
{
    WoxKibChModel model;
    BaseDeviceAppConfig config = twoControllers();
    config.findDevice(DeviceIndex(0xE5, 3)).enabled = true;
    model.setConfig(1, config);
    QSignalSpy commits(&model, &WoxKibChModel::configChanged);
    // This program's controllers are of kind 0xE6: their link status and SFP parameters count.
    model.setGix16SfpTrigBp(boardA, {6});
    QCOMPARE(commits.count(), 1);
    const ModularDeviceConfig board = commits.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(boardA);
    QCOMPARE(board.gix16SfpTofEn, (QVector<bool>{false, false, false, false, true, true}));
    QCOMPARE(board.gix16SfpLumEn, QVector<bool>(6, true));
    // The 0xE5 board is enabled and part of the configuration, yet its parameters are ignored:
    // nothing is committed and its list stays empty.
    model.setGix16SfpTrigBp(DeviceIndex(0xE5, 3), {6});
    QCOMPARE(commits.count(), 1);
    QCOMPARE(commits.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(DeviceIndex(0xE5, 3)).gix16SfpTofEn.size(), 0);
}

void tst_WoxKibChModel::shaperOrDelayChangeRefreshesTheView()
{
    WoxKibChModel model;
    BaseDeviceAppConfig config = twoControllers();
    model.setConfig(1, config);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    config.findDevice(boardB).woxKibConfig.inShaper[2] = 9;
    model.setConfig(2, config);
    // A reset would make an attached view lose its selection and expanded rows, so a change of
    // values that leaves the tree's shape alone is announced through dataChanged instead.
    QCOMPARE(resets.count(), 0);
    QVERIFY(changed.count() > 0);
    QCOMPARE(model.index(2, 1, model.index(1, 0, model.index(0, 0))).data(Qt::EditRole).toInt(), 9);

    // A change nothing in the tree shows: no announcement.
    changed.clear();
    // This value belongs to the common part of the configuration, which has no cell in the tree.
    config.commonConfig.woxKibConfig.eastThr = 4;
    model.setConfig(3, config);
    QCOMPARE(changed.count(), 0);
}

void tst_WoxKibChModel::widgetDuringARun()
{
    WoxKibChWidget widget;
    widget.resize(640, 420);
    BaseDeviceAppConfig config = twoControllers(8);
    widget.model()->setConfig(1, config);
    GixDecDesStatus link = linkStatus(8, 3, 0);
    // One bad link among good ones: status 6 reads "110" in red, and this channel has its own
    // error count.
    link[5].status = 6;
    link[5].rxCodeErrCnt = 4711;
    widget.model()->setGixDecDesStatus(boardA, link);
    widget.model()->setGixDecDesStatus(boardB, linkStatus(8, 3, 12));
    // Set before the window is shown, so the picture has the locked state in it.
    widget.model()->setEditable(false);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto *tree = widget.findChild<QTreeView *>(QStringLiteral("treeView"));
    QVERIFY(tree);
    // Nothing in the test expands the tree, so the widget has to do it itself.
    QVERIFY(tree->isExpanded(widget.model()->index(0, 0)));
    // Every channel row has its two spin boxes.
    const QModelIndex a = widget.model()->index(0, 0, widget.model()->index(0, 0));
    // indexWidget() returns null where no editor has been placed. Row 7 is the last of the eight
    // channels.
    QVERIFY(tree->indexWidget(widget.model()->index(7, 1, a)));
    QVERIFY(tree->indexWidget(widget.model()->index(7, 2, a)));
    QVERIFY(saveScreenshot(&widget, QStringLiteral("wox-kib"), QStringLiteral("channel-view-running")));
}

void tst_WoxKibChModel::widgetAsksForEveryColumn()
{
    // At the size it asks for, the view shows all nine columns: no horizontal scrolling.
    WoxKibChWidget widget;
    // Sixteen channels with seven-digit error counts give the view long content to size itself
    // for.
    widget.model()->setConfig(1, twoControllers(16));
    widget.model()->setGixDecDesStatus(boardA, linkStatus(16, 3, 1234567));
    widget.resize(widget.sizeHint());
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTreeView *tree = widget.treeView();
    // The header has no length until its sections are laid out, so the comparison waits for that;
    // a length of 0 would pass it without proving anything.
    QTRY_VERIFY(tree->header()->length() > 0);
    // The header's length is the sum of its section widths, and the viewport is the space left
    // beside the frame and a vertical scroll bar.
    QVERIFY2(tree->header()->length() <= tree->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(tree->header()->length()).arg(tree->viewport()->width())));
    QVERIFY(!tree->horizontalScrollBar()->isVisible());
}

// The widget tests need a full QApplication, so the variant without a GUI would not do here.
QTEST_MAIN(tst_WoxKibChModel)
#include "tst_WoxKibChModel.moc"
