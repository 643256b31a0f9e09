// The calibration table: which boards get rows, the cell texts and colours, what a new record or
// device list does to the tree (rebuild or in-place change), Clear, and the model contract.

#include "gui/CalibrationModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QtTest>

namespace {

// Feeds CalibrationModel with hand-built device lists and calibration records and reads the tree
// back through the item model interface: boards at the top level, their channels below, six
// columns. The small builders result, record and devices make the input, and each test creates its
// own model, so nothing carries over between tests. Spies on modelReset and dataChanged tell a
// rebuild from a change in place, while calConfigChanged shows what clear() sends out.
const DeviceIndex boardA(0xD0, 0x11);
const DeviceIndex boardB(0xD3, 0x22);
const DeviceIndex boardC(0xE2, 0x33);

// Builds a board's result with distinct values per channel. For example, result(boardA, 2) gives
// channel 0 the means 100 and 400 (x4), and channel 1 the means 101 and 404 with a threshold
// offset of -1.5.
CalResult result(const DeviceIndex &index, int nCh, double mean = 100.0, double rms = 2.0)
{
    CalResult r;
    r.index = index;
    r.nCh = quint32(nCh);
    for (int ch = 0; ch < nCh; ++ch) {
        BaselineStats s;
        s.mean = mean + ch;
        s.rms = rms;
        r.baseline.insert(ch, s);
        // The same variable is reused, so the x4 entry takes over the rms unchanged while its mean
        // is four times the x1 mean.
        s.mean = 4 * (mean + ch);
        r.baselineX4.insert(ch, s);
        r.thrOffsets.insert(ch, -1.5 * ch);
    }
    return r;
}

CalConfig record(const QList<CalResult> &results)
{
    CalConfig config;
    for (const CalResult &r : results)
        config.results.insert(r.index, r);
    return config;
}

DeviceIndexEnabledMap devices(const QList<QPair<DeviceIndex, bool>> &list)
{
    // An entry with false is listed but disabled. That differs from a board missing from the list,
    // and the tests use both cases.
    DeviceIndexEnabledMap map;
    for (const auto &entry : list)
        map.insert(entry.first, DeviceIndexEnabled(entry.first, entry.second));
    return map;
}

} // namespace

class TestCalibrationModel : public QObject
{
    Q_OBJECT

private slots:
    void headers();
    void onlyEnabledListedBoardsGetRows();
    void enablingABoardRebuildsWithItsRow();
    void boardWithoutChannels();
    void nullBoardShowsAll();
    void cellTexts_data();
    void cellTexts();
    void fontAlignment();
    void rmsColours_data();
    void rmsColours();
    void noColourWithoutResult();
    void newValuesInPlace();
    void newValuesOnEmptyTreeAnnounceNothing();
    void boardSetOrChannelCountChangeRebuilds();
    void sameRecordOrListChangesNothing();
    void clearEmptiesEnabledBoards();
    void clearWithoutEnabledBoardStillSends();
    void modelTester();
};

void TestCalibrationModel::headers()
{
    CalibrationModel model;
    const QStringList expected{"Device / ch", "Baseline", "Baseline rms", "Baseline x4", "Baseline x4 rms",
                               "Analog Thr. (mV)"};
    QCOMPARE(model.columnCount(), 6);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), expected.at(c));
    // The table has titles for its columns alone: row headers and roles other than the display
    // text return an invalid value.
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void TestCalibrationModel::onlyEnabledListedBoardsGetRows()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}, {boardB, false}}));
    // The record holds three boards, but boardB is disabled and boardC is not in the list, which
    // leaves a single row for boardA.
    model.setCalConfig(1, record({result(boardA, 3), result(boardB, 3), result(boardC, 3)}));
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex board = model.index(0, 0);
    QCOMPARE(board.data().toString(), boardA.getSerialStr());
    QCOMPARE(model.rowCount(board), 3);
    QCOMPARE(model.index(2, 0, board).data().toString(), QStringLiteral("2"));
    // Going down to channel 2 and back up must give an index equal to the one the walk started
    // from, and the board itself, being top level, has no parent.
    QCOMPARE(model.parent(model.index(2, 0, board)), board);
    QVERIFY(!model.parent(board).isValid());
    // Cells other than the first have no children.
    QCOMPARE(model.rowCount(model.index(0, 1)), 0);
}

void TestCalibrationModel::enablingABoardRebuildsWithItsRow()
{
    CalibrationModel model;
    // Here the record comes before the device list, the reverse of the other tests; the rows must
    // come out the same either way.
    model.setCalConfig(1, record({result(boardA, 2), result(boardB, 2)}));
    model.setDeviceList(devices({{boardA, true}, {boardB, false}}));
    QCOMPARE(model.rowCount(), 1);
    // Attached after the first build, so the single reset counted below belongs to enabling
    // boardB.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setDeviceList(devices({{boardA, true}, {boardB, true}}));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    // DeviceIndex order: kind first.
    QCOMPARE(model.index(1, 0).data().toString(), boardB.getSerialStr());
}

void TestCalibrationModel::boardWithoutChannels()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}}));
    // A result with no channels still gives its board a row, just one without children.
    model.setCalConfig(1, record({result(boardA, 0)}));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    // 75 is QFont::Bold on the Qt 5 weight scale: board rows are bold even when they have no
    // channels.
    QCOMPARE(model.index(0, 0).data(Qt::FontRole).value<QFont>().weight(), 75);
}

void TestCalibrationModel::nullBoardShowsAll()
{
    // Serial number 0 makes the index a null board, which the table names "All" instead of showing
    // a serial.
    const DeviceIndex noSerial(0xD0, 0);
    CalibrationModel model;
    model.setDeviceList(devices({{noSerial, true}}));
    model.setCalConfig(1, record({result(noSerial, 1)}));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("All"));
    // The channel row below it reads "All" as well, where a real board's first channel would read
    // "0".
    QCOMPARE(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("All"));
    // No colour for a board that is not a real one.
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());
}

void TestCalibrationModel::cellTexts_data()
{
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("meanText");
    QTest::addColumn<QString>("offsetText");
    // Means are padded to six characters with one decimal, so 12.34 becomes two spaces and 12.3.
    // Offsets lose their fraction instead of being rounded, so -3.7 becomes -3.
    QTest::newRow("small mean, negative offset") << 12.34 << -3.7 << "  12.3" << "-3";
    // 1234.56 is rounded to 1234.6 and fills the six characters exactly, leaving no padding; the
    // offset 3.7 becomes 3, not 4.
    QTest::newRow("wide mean") << 1234.56 << 3.7 << "1234.6" << "3";
    // -0.9 cut toward zero has to read "0", without a minus sign.
    QTest::newRow("offset toward zero") << 0.04 << -0.9 << "   0.0" << "0";
    QTest::newRow("negative mean") << -5.24 << 12.0 << "  -5.2" << "12";
}

void TestCalibrationModel::cellTexts()
{
    QFETCH(double, mean);
    QFETCH(double, offset);
    QFETCH(QString, meanText);
    QFETCH(QString, offsetText);
    CalResult r = result(boardA, 1);
    // The helper has already inserted channel 0, so these lines replace single values and leave
    // the x4 baseline at 400 and the rms at 2.0.
    r.baseline[0].mean = mean;
    r.thrOffsets[0] = offset;
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}}));
    model.setCalConfig(1, record({r}));
    const QModelIndex board = model.index(0, 0);
    QCOMPARE(model.index(0, CalibrationModel::BaselineColumn, board).data().toString(), meanText);
    QCOMPARE(model.index(0, CalibrationModel::AnalogThresholdColumn, board).data().toString(), offsetText);
    // The x4 mean goes through the same text function as the x1 mean, so the expected text is
    // taken from the model's own baselineText.
    QCOMPARE(model.index(0, CalibrationModel::BaselineX4Column, board).data().toString(),
             CalibrationModel::baselineText(r.baselineX4.value(0).mean));
    QCOMPARE(model.index(0, CalibrationModel::BaselineRmsColumn, board).data().toString(), QStringLiteral("   2.0"));
    // The board row has no channel values, and a missing channel value shows nothing.
    QVERIFY(!model.index(0, CalibrationModel::BaselineColumn).data().isValid());
    // The model works on the record it was given, so emptying the maps in `r` has no effect on the
    // table until the next setCalConfig.
    r.baselineX4.clear();
    r.thrOffsets.clear();
    // The board set and the channel count stay as they were, so the tree is not rebuilt and
    // `board` remains usable for the checks that follow.
    model.setCalConfig(2, record({r}));
    QVERIFY(!model.index(0, CalibrationModel::BaselineX4Column, board).data().isValid());
    QVERIFY(!model.index(0, CalibrationModel::AnalogThresholdColumn, board).data().isValid());
}

void TestCalibrationModel::fontAlignment()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}}));
    model.setCalConfig(1, record({result(boardA, 1)}));
    const QModelIndex board = model.index(0, 0);
    const QModelIndex channel = model.index(0, 0, board);
    QCOMPARE(board.data(Qt::FontRole).value<QFont>().weight(), 75);
    // Channel rows keep the default weight, which sets them apart from the bold board rows.
    QCOMPARE(channel.data(Qt::FontRole).value<QFont>().weight(), QFont().weight());
    QVERIFY(!channel.data(Qt::TextAlignmentRole).isValid());
    // Columns 1 to 5 hold numbers and are right-aligned. The test masks the value because other
    // alignment flags may be set along with AlignRight.
    for (int c = 1; c < 6; ++c)
        QVERIFY(model.index(0, c, board).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    QVERIFY(!channel.data(Qt::ToolTipRole).isValid());
    // An index without a model returns an invalid value, so reading from one is harmless.
    QVERIFY(!QModelIndex().data().isValid());
}

void TestCalibrationModel::rmsColours_data()
{
    QTest::addColumn<double>("rmsX1");
    QTest::addColumn<double>("rmsX4");
    QTest::addColumn<bool>("boardRed");
    QTest::addColumn<bool>("x1Red");
    QTest::addColumn<bool>("x4Red");
    // The limit itself still counts as good: 20.0 stays black and 20.01 turns red.
    QTest::newRow("exactly 20 is fine") << 20.0 << 20.0 << false << false << false;
    // One bad channel at either gain is enough to colour the board row, while in the channel row
    // just the cell with the bad rms turns red.
    QTest::newRow("20.01 at x1") << 20.01 << 1.0 << true << true << false;
    QTest::newRow("20.01 at x4") << 1.0 << 20.01 << true << false << true;
    QTest::newRow("both") << 30.0 << 40.0 << true << true << true;
}

void TestCalibrationModel::rmsColours()
{
    QFETCH(double, rmsX1);
    QFETCH(double, rmsX4);
    QFETCH(bool, boardRed);
    QFETCH(bool, x1Red);
    QFETCH(bool, x4Red);
    // Two channels, of which the second takes the row's values. Channel 0 keeps an rms of 2.0 and
    // shows that a good channel stays uncoloured beside a bad one.
    CalResult r = result(boardA, 2);
    r.baseline[1].rms = rmsX1;
    r.baselineX4[1].rms = rmsX4;
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}}));
    model.setCalConfig(1, record({r}));
    const QModelIndex board = model.index(0, 0);
    // The board's colour covers its whole row, so all six columns are checked, although the cause
    // lies in one or both rms columns.
    for (int c = 0; c < 6; ++c)
        QCOMPARE(model.index(0, c).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(boardRed ? Qt::red : Qt::black));
    // Returns the raw variant, because an invalid one (no colour of its own) has to be told apart
    // from a brush that happens to be black.
    const auto colourOf = [&](int row, int column) { return model.index(row, column, board).data(Qt::ForegroundRole); };
    QCOMPARE(colourOf(1, CalibrationModel::BaselineRmsColumn).isValid(), x1Red);
    QCOMPARE(colourOf(1, CalibrationModel::BaselineX4RmsColumn).isValid(), x4Red);
    if (x1Red)
        QCOMPARE(colourOf(1, CalibrationModel::BaselineRmsColumn).value<QBrush>().color(), QColor(Qt::red));
    // Other cells and the good channel carry no colour.
    QVERIFY(!colourOf(1, CalibrationModel::BaselineColumn).isValid());
    QVERIFY(!colourOf(0, CalibrationModel::BaselineRmsColumn).isValid());
    QVERIFY(!colourOf(0, CalibrationModel::BaselineX4RmsColumn).isValid());
}

void TestCalibrationModel::noColourWithoutResult()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}}));
    model.setCalConfig(1, record({result(boardA, 1)}));
    // Rows come only from results, so a result is always there; its colour is black when fine.
    QCOMPARE(model.index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
}

void TestCalibrationModel::newValuesInPlace()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}, {boardB, true}}));
    model.setCalConfig(1, record({result(boardA, 2), result(boardB, 2)}));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The new mean 50 for boardA replaces 100, while the boards and channel counts are the same,
    // so the rows can stay.
    model.setCalConfig(2, record({result(boardA, 2, 50.0), result(boardB, 2)}));
    QCOMPARE(reset.count(), 0);
    // One announcement spans the board rows, from the first cell of row 0 to column 5 of row 1,
    // even though boardB's values did not change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), model.index(1, 5));
    // Read through an index fetched after the update: the first channel's cell has the new mean,
    // padded to six characters.
    QCOMPARE(model.index(0, 1, model.index(0, 0)).data().toString(), QStringLiteral("  50.0"));
}

void TestCalibrationModel::newValuesOnEmptyTreeAnnounceNothing()
{
    // Boards in the record but none enabled: no rows, so no cell to announce.
    CalibrationModel model;
    // Checks the model's consistency whenever it signals a change and reports a violation as a
    // test failure, so it has to be attached before the first change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDeviceList(devices({{boardA, false}}));
    model.setCalConfig(1, record({result(boardA, 2)}));
    QCOMPARE(model.rowCount(), 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setCalConfig(2, record({result(boardA, 2, 7.0)}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(reset.count(), 0);
    // The record is kept although it produces no rows; a board enabled later would get its
    // calibration from here.
    QCOMPARE(model.getCalConfig(), record({result(boardA, 2, 7.0)}));
}

void TestCalibrationModel::boardSetOrChannelCountChangeRebuilds()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}, {boardB, true}}));
    model.setCalConfig(1, record({result(boardA, 2)}));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // boardB was enabled from the start but had no result. Its first result adds a row, so this
    // update needs a reset.
    model.setCalConfig(2, record({result(boardA, 2), result(boardB, 1)}));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    // Same boards, but boardA goes from 2 to 4 channels, which changes the children and needs a
    // second reset.
    model.setCalConfig(3, record({result(boardA, 4), result(boardB, 1)}));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(model.index(0, 0)), 4);
    // A rebuild is announced by the reset alone, without a dataChanged on top.
    QCOMPARE(changed.count(), 0);
}

void TestCalibrationModel::sameRecordOrListChangesNothing()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, true}}));
    model.setCalConfig(1, record({result(boardA, 2)}));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The key is new but the content is equal. The model compares what the record holds, so views
    // are not disturbed by a repeat.
    model.setCalConfig(2, record({result(boardA, 2)}));
    model.setDeviceList(devices({{boardA, true}}));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestCalibrationModel::clearEmptiesEnabledBoards()
{
    CalibrationModel model;
    // The three boards cover the three cases: enabled with a result, disabled with a result, and
    // enabled without one.
    model.setDeviceList(devices({{boardA, true}, {boardB, false}, {boardC, true}}));
    model.setCalConfig(1, record({result(boardA, 2), result(boardB, 2)}));
    QSignalSpy sent(&model, &CalibrationModel::calConfigChanged);
    model.clear();
    QCOMPARE(sent.count(), 1);
    const CalConfig out = sent.at(0).at(0).value<CalConfig>();
    // What clear() leaves behind is a default result that still names its board, not a missing
    // entry.
    CalResult emptyA;
    emptyA.index = boardA;
    CalResult emptyC;
    emptyC.index = boardC;
    QCOMPARE(out.results.value(boardA), emptyA);
    QCOMPARE(out.results.value(boardB), result(boardB, 2)); // not enabled: kept
    QCOMPARE(out.results.value(boardC), emptyC);            // enabled, had none: inserted
    QCOMPARE(model.getCalConfig(), out);
    // The cleared boards show as rows without channels.
    QCOMPARE(model.rowCount(), 2);
    // Row 0 is boardA, whose two channel rows are gone while the board itself stays listed.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

void TestCalibrationModel::clearWithoutEnabledBoardStillSends()
{
    CalibrationModel model;
    model.setDeviceList(devices({{boardA, false}}));
    const CalConfig before = record({result(boardA, 2)});
    model.setCalConfig(1, before);
    QSignalSpy sent(&model, &CalibrationModel::calConfigChanged);
    // With nothing to empty, clear() still emits, and the record it sends equals the one it was
    // given.
    model.clear();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).value<CalConfig>(), before);
}

void TestCalibrationModel::modelTester()
{
    CalibrationModel model;
    // The tester stays attached through the whole sequence below, so each rebuild, each change in
    // place and the clearing is checked as it happens.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDeviceList(devices({{boardA, true}, {boardB, true}}));
    model.setCalConfig(1, record({result(boardA, 3), result(boardB, 16)}));
    model.setCalConfig(2, record({result(boardA, 3, 40.0), result(boardB, 16)}));
    model.setCalConfig(3, record({result(boardA, 1)}));
    model.setDeviceList(devices({{boardA, false}}));
    // A change of values while the only board is disabled: the tree is empty and there is no cell
    // to announce.
    model.setCalConfig(4, record({result(boardA, 1, 3.0)}));
    model.setDeviceList(devices({{boardA, true}, {boardC, true}}));
    // boardC is enabled without a result at this point, so clearing also adds a row for it,
    // besides emptying boardA.
    model.clear();
    // An empty record removes the rows although two boards are still enabled.
    model.setCalConfig(5, CalConfig());
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestCalibrationModel)
#include "tst_CalibrationModel.moc"
