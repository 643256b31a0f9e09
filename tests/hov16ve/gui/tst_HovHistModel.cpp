// The histogram table model: its tree and columns, the edits it accepts and publishes, the check
// boxes over a board's histograms, the gate counters, and a tree that keeps its shape (and open
// editors) through ordinary configuration changes.

#include "HovGuiFixture.h"
#include "gui/HovHistModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

using namespace hovgui;

// Exercises the model as a view would: cells are read through index() and data(), edited through
// setData(), and the outcome is taken from the configuration that configChanged carries. The tree
// has two levels, board rows at the top and histogram rows beneath them, and many columns behave
// differently on the two. Most slots get their model from modelWith(), which cuts it off from the
// shared dispatcher, so a signal seen by a spy stems from the slot's own calls. Gate readings
// arrive by a separate path, cycleStatusUpdated(), and leave the configuration alone.
class tst_HovHistModel : public QObject
{
    Q_OBJECT

private:
    // A model off the dispatcher holding `config`.
    static std::unique_ptr<HovHistModel> modelWith(const BaseDeviceAppConfig &config)
    {
        auto model = std::make_unique<HovHistModel>();
        // Detached before the first setConfig(), so this configuration can't reach the dispatcher
        // and nothing held there can replace it.
        detachFromDispatcher(model.get());
        model->setConfig(1, config);
        return model;
    }
    static BaseDeviceAppConfig published(const QSignalSpy &spy)
    {
        // The signal carries the whole configuration, not just the edited cell. At least one
        // emission must have been recorded, since last() on an empty list is invalid.
        return spy.last().at(0).value<BaseDeviceAppConfig>();
    }

private slots:
    void headers()
    {
        // No configuration is set: the headers must not depend on any board being present.
        HovHistModel model;
        const QStringList expected{"Histogram name    ", "En", "Inv", "Stream CE", "CE LUT", "Gate LUT",
                                   "Ch     ", "Plot Slicetime, us", "Type", "Cur st.", "Gate cnt", "Cycle cnt",
                                   "Last/current start", "Last/current end  ", "Gate width, s",
                                   "Cycle period, s", "Gate number"};
        QCOMPARE(model.columnCount(), 17);
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), expected.at(c));
        // The sections run from 0 to 16, so 17 is the first one out of range.
        QVERIFY(!model.headerData(17, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
    }

    void treeOfEnabledBoards()
    {
        // The boards are passed in as 2, 1, 3, yet serial 1 is expected in the first row: rows
        // follow the order of the device index, not of the list.
        auto model = modelWith(appConfig({boardConfig(2, 3), boardConfig(1, 2), boardConfig(3, 4, false)}));
        // Checks the model's structure at once and again on its signals, and reports an
        // inconsistency as a test failure.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 2); // the disabled board has no row
        QCOMPARE(model->index(0, 0).data().toString(), board(1).getSerialStr());
        QCOMPARE(model->rowCount(model->index(0, 0)), 2);
        QCOMPARE(model->rowCount(model->index(1, 0)), 3);
        const QModelIndex hist = model->index(2, 0, model->index(1, 0));
        QCOMPARE(hist.data().toString(), QStringLiteral("Hist 2"));
        QCOMPARE(hist.parent(), model->index(1, 0));
    }

    void lookUpTablesDefaultWithoutInputs()
    {
        // Zero inputs leaves the histograms without input entries, where the look-up tables would
        // be kept.
        auto model = modelWith(appConfig({boardConfig(1, 3, true, 0)}));
        const QModelIndex boardRow = model->index(0, 0);
        for (int column : {4, 5}) {
            QCOMPARE(model->index(0, column).data(Qt::EditRole).toInt(), 0xFFFF);
            // toInt() on a text that isn't a plain decimal number gives 0, so this also holds the
            // displayed form to 65535.
            QCOMPARE(model->index(0, column).data(Qt::DisplayRole).toInt(), 0xFFFF);
            for (int h = 0; h < 3; ++h)
                QCOMPARE(model->index(h, column, boardRow).data(Qt::EditRole).toInt(), 0xFFFF);
        }
    }

    void boardRowCheckState_data()
    {
        QTest::addColumn<QVector<bool>>("enabled");
        QTest::addColumn<int>("state");
        QTest::newRow("all on") << QVector<bool>{true, true, true} << int(Qt::Checked);
        QTest::newRow("all off") << QVector<bool>{false, false, false} << int(Qt::Unchecked);
        QTest::newRow("mixed") << QVector<bool>{true, false, true} << int(Qt::PartiallyChecked);
        // Guards against a state taken from the first histogram alone, or from a comparison that
        // skips it.
        QTest::newRow("first differs") << QVector<bool>{false, true, true} << int(Qt::PartiallyChecked);
    }
    void boardRowCheckState()
    {
        QFETCH(QVector<bool>, enabled);
        QFETCH(int, state);
        ModularDeviceConfig cfg = boardConfig(1, enabled.size());
        for (int h = 0; h < enabled.size(); ++h)
            cfg.hovCoreConfig.hist.plotConfigs[h].enabled = enabled.at(h);
        auto model = modelWith(appConfig({cfg}));
        QCOMPARE(model->index(0, 1).data(Qt::CheckStateRole).toInt(), state);
        for (int h = 0; h < enabled.size(); ++h)
            QCOMPARE(model->index(h, 1, model->index(0, 0)).data(Qt::CheckStateRole).toInt(),
                     int(enabled.at(h) ? Qt::Checked : Qt::Unchecked));
    }

    void checkingBoardRowSetsEveryHistogram()
    {
        ModularDeviceConfig cfg = boardConfig(1, 3);
        // One histogram starts off, so the board row is partially checked and the edit has
        // something to change.
        cfg.hovCoreConfig.hist.plotConfigs[1].enabled = 0;
        auto model = modelWith(appConfig({cfg}));
        QSignalSpy spy(model.get(), &HovHistModel::configChanged);
        QVERIFY(model->setData(model->index(0, 1), Qt::Checked, Qt::CheckStateRole));
        // Three histograms change but one signal goes out, so a subscriber doesn't see a
        // half-applied edit.
        QCOMPARE(spy.count(), 1);
        const HovHistConfig hist = published(spy).deviceConfigs.value(board(1)).hovCoreConfig.hist;
        for (int h = 0; h < 3; ++h)
            QCOMPARE(int(hist.plotConfigs.value(h).enabled), 1);
        QCOMPARE(model->index(0, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // Inv on a histogram without an input entry creates it.
        QVERIFY(model->setData(model->index(2, 2, model->index(0, 0)), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(int(published(spy).deviceConfigs.value(board(1)).hovCoreConfig.inputs.value(2).inverted), 1);
    }

    void streamCountEnableGrowsItsVector()
    {
        auto model = modelWith(appConfig({boardConfig(1, 6)}));
        QSignalSpy spy(model.get(), &HovHistModel::configChanged);
        const QModelIndex hist5 = model->index(5, 3, model->index(0, 0));
        QCOMPARE(hist5.data(Qt::CheckStateRole).toInt(), int(Qt::Checked)); // the default
        QVERIFY(model->setData(hist5, Qt::Unchecked, Qt::CheckStateRole));
        const QVector<bool> ce = published(spy).deviceConfigs.value(board(1)).hovCoreConfig.stream.histCeEn;
        // The list grows just far enough to hold entry 5. The five entries before it get the
        // default, so clearing one histogram doesn't change what the others do.
        QCOMPARE(ce.size(), 6);
        for (int h = 0; h < 5; ++h)
            QCOMPARE(ce.at(h), HovStreamConfig::HIST_CE_DEF);
        QCOMPARE(ce.at(5), false);
    }

    void boardRowEditsEveryExistingEntry()
    {
        // Three histograms but two inputs: a board edit to the slice time has to reach three plot
        // entries, and one to a look-up table just two input entries.
        ModularDeviceConfig cfg = boardConfig(1, 3, true, 2);
        auto model = modelWith(appConfig({cfg}));
        QSignalSpy spy(model.get(), &HovHistModel::configChanged);
        QVERIFY(model->setData(model->index(0, 7), 250, Qt::EditRole));
        HovCoreConfig core = published(spy).deviceConfigs.value(board(1)).hovCoreConfig;
        QCOMPARE(core.hist.plotConfigs.size(), 3);
        for (int h = 0; h < 3; ++h)
            QCOMPARE(core.hist.plotConfigs.value(h).sliceTime, 250u);
        QVERIFY(model->setData(model->index(0, 4), 0x12345, Qt::EditRole)); // low 16 bits
        core = published(spy).deviceConfigs.value(board(1)).hovCoreConfig;
        QCOMPARE(core.inputs.size(), 2); // none created
        // 0x12345 is cut to its low 16 bits, 0x2345, rather than refused.
        QCOMPARE(int(core.inputs.value(0).ceLut), 0x2345);
        QCOMPARE(int(core.inputs.value(1).ceLut), 0x2345);
        QCOMPARE(model->index(0, 4).data(Qt::EditRole).toInt(), 0x2345);
        QVERIFY(!model->setData(model->index(0, 6), 3, Qt::EditRole)); // no channel on a board row
        // Columns 6 and 8 can be edited on a histogram row, as histogramRowEdits() shows, but a
        // board row refuses them.
        QVERIFY(!model->setData(model->index(0, 8), true, Qt::EditRole));
    }

    void histogramRowEdits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("name") << 0 << QVariant(QStringLiteral("beam"));
        QTest::newRow("ce lut") << 4 << QVariant(0x00F0);
        QTest::newRow("gate lut") << 5 << QVariant(0x0F00);
        QTest::newRow("channel") << 6 << QVariant(7);
        QTest::newRow("slice time") << 7 << QVariant(4294967u);
        QTest::newRow("type") << 8 << QVariant(true);
    }
    void histogramRowEdits()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        auto model = modelWith(appConfig({boardConfig(1, 3)}));
        QSignalSpy spy(model.get(), &HovHistModel::configChanged);
        // This index is not persistent. It can be used again after setData() because an edit
        // leaves the rows in place; a model reset would make it invalid.
        const QModelIndex cell = model->index(1, column, model->index(0, 0));
        QVERIFY(model->setData(cell, value, Qt::EditRole));
        QCOMPARE(spy.count(), 1);
        // Comparing whole variants lets one body serve the text, number and boolean columns.
        QCOMPARE(cell.data(Qt::EditRole), value.type() == QVariant::UInt ? QVariant(value.toUInt()) : value);
        // Every accepted write is published, even an unchanged value.
        QVERIFY(model->setData(cell, value, Qt::EditRole));
        QCOMPARE(spy.count(), 2);
    }

    void histogramWithoutPlotEntryHasNoEditValues()
    {
        ModularDeviceConfig cfg = boardConfig(1, 2);
        auto model = modelWith(appConfig({cfg}));
        cfg.hovCoreConfig.hist.plotConfigs.remove(1);
        // Rows follow the number of plot entries, not their ids: the keys 0 and 5 still make rows
        // 0 and 1, so row 1 now stands for a histogram without a plot entry.
        cfg.hovCoreConfig.hist.plotConfigs.insert(5, HovHistPlotConfig{}); // still two rows: 0 and 1
        model->setConfig(2, appConfig({cfg}));
        const QModelIndex hist1 = model->index(1, 4, model->index(0, 0));
        // Column 4 belongs to the input settings, and input 1 does exist, but without the plot
        // entry the cell still has no edit value. The name falls back to one made from the row
        // number.
        QVERIFY(!hist1.data(Qt::EditRole).isValid());
        QCOMPARE(hist1.sibling(1, 0).data().toString(), QStringLiteral("Hist 1"));
    }

    void refusedEdits()
    {
        auto model = modelWith(appConfig({boardConfig(1, 2)}));
        QSignalSpy spy(model.get(), &HovHistModel::configChanged);
        const QModelIndex hist = model->index(0, 0, model->index(0, 0));
        // The refusals differ in kind: no cell at all, a read-only status column, a check role on
        // a column without a check box, and a role that isn't for editing. One spy watches over
        // all of them, so the final count of 0 covers every case.
        QVERIFY(!model->setData(QModelIndex(), 1));
        QVERIFY(!model->setData(hist.sibling(0, 9), 1, Qt::EditRole));
        QVERIFY(!model->setData(hist.sibling(0, 4), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model->setData(hist.sibling(0, 1), true, Qt::DisplayRole));
        QCOMPARE(spy.count(), 0);
    }

    void flags()
    {
        auto model = modelWith(appConfig({boardConfig(1, 1)}));
        const QModelIndex hist = model->index(0, 0, model->index(0, 0));
        QVERIFY(model->flags(hist) & Qt::ItemIsEditable);
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        for (int c = 1; c <= 3; ++c)
            QVERIFY(model->flags(hist.sibling(0, c)) & Qt::ItemIsUserCheckable);
        // Column 4 has neither flag, although setData() accepts an edit role for it. The flags
        // therefore don't tell which cells can be written.
        QVERIFY(!(model->flags(hist.sibling(0, 4)) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)));
    }

    void gateSeconds_data()
    {
        QTest::addColumn<qint64>("ns");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        // The valid flag is set here, so the error text comes from the sign alone.
        QTest::newRow("negative") << qint64(-5) << true << "err: <0";
        // The same duration as in the next row, so the dash can come from nothing but the missing
        // flag.
        QTest::newRow("no flag") << qint64(1500000000) << false << "-";
        // 1,500,000,000 ns are 1.5 s, shown with three decimals.
        QTest::newRow("one and a half") << qint64(1500000000) << true << "1.500";
        QTest::newRow("zero") << qint64(0) << true << "0.000";
    }
    void gateSeconds()
    {
        QFETCH(qint64, ns);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        // The text function is tested directly first, then the same input is sent through the
        // model, which shows that column 15 uses both the period and its flag.
        QCOMPARE(hovGateSecondsText(ns, valid), text);
        // The same through the model's period column.
        auto model = modelWith(appConfig({boardConfig(1, 1)}));
        HovCycleStatus cycle;
        HovGateStatus gate;
        gate.cyclePeriod = ns;
        gate.cyclePeriodValid = valid;
        cycle.gates = {gate};
        model->cycleStatusUpdated(board(1), cycle);
        QCOMPARE(model->index(0, 15, model->index(0, 0)).data().toString(), text);
    }

    void cycleStatusColumns()
    {
        auto model = modelWith(appConfig({boardConfig(1, 3)}));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        HovCycleStatus cycle;
        cycle.curStates = 0x2; // histogram 1's gate is open
        HovGateStatus gate;
        // The three counters have different values, so columns 10, 11 and 16 can't be swapped
        // without failing.
        gate.activeGateCnt = 1234567;
        gate.fullGateCnt = 3;
        gate.gateCnt = 9;
        gate.timeFlags = HovGateStatus::TIME_START_VALID;
        // Built from local time and expected back as local time, so the result doesn't depend on
        // the time zone of the machine.
        gate.lastStartNs = quint64(QDateTime(QDate(2024, 3, 5), QTime(14, 15, 16)).toMSecsSinceEpoch()) * 1000000ull;
        // Both histograms get the same record, so the difference expected in column 9 must come
        // from the bits of curStates.
        cycle.gates = {gate, gate};
        model->cycleStatusUpdated(board(1), cycle);
        QCOMPARE(changed.count(), 1);
        const QModelIndex boardRow = model->index(0, 0);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(0, 9, boardRow));
        // A single range covers columns 9 to 16 of all three histogram rows, including row 2,
        // which has no gate record. The editable columns 0 to 8 stay outside it, so a status
        // update doesn't disturb a cell being edited there.
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(2, 16, boardRow));

        const QModelIndex h0 = model->index(0, 0, boardRow);
        const QModelIndex h1 = model->index(1, 0, boardRow);
        // Bit 0 of 0x2 is clear, giving the cross; bit 1 is set, giving the check mark in the next
        // line.
        QCOMPARE(h0.sibling(0, 9).data().toString(), QString(QChar(0x2715)));
        QCOMPARE(h1.sibling(1, 9).data().toString(), QString(QChar(0x2713)));
        QCOMPARE(h1.sibling(1, 9).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
        QVERIFY(!h0.sibling(0, 9).data(Qt::ForegroundRole).value<QColor>().isValid());
        // The L in the placeholder formats by locale, so the expected text is built the same way
        // instead of being written out with a fixed separator.
        QCOMPARE(h0.sibling(0, 10).data().toString(), QStringLiteral("%L1").arg(1234567u));
        QCOMPARE(h0.sibling(0, 11).data().toString(), QStringLiteral("3"));
        QCOMPARE(h0.sibling(0, 16).data().toString(), QStringLiteral("9"));
        QCOMPARE(h0.sibling(0, 12).data().toString(), QStringLiteral("05/03/24 14:15:16"));
        QCOMPARE(h0.sibling(0, 12).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGreen));
        // Just the start flag is set, so the start is green and the end, without its flag, is red.
        QCOMPARE(h0.sibling(0, 13).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128).
        QCOMPARE(h0.sibling(0, 12).data(Qt::TextAlignmentRole).toInt(), 130);
        QVERIFY(!h0.sibling(0, 8).data(Qt::TextAlignmentRole).isValid());
        // Histogram 2 has no gate record: zeros stand in.
        QCOMPARE(model->index(2, 10, boardRow).data().toString(), QStringLiteral("0"));

        // A board without a row: stored, nothing announced.
        model->cycleStatusUpdated(board(9), cycle);
        // The count is still the 1 from the first update.
        QCOMPARE(changed.count(), 1);
    }

    void shapeKeptOrRebuilt()
    {
        ModularDeviceConfig cfg = boardConfig(1, 3);
        auto model = modelWith(appConfig({cfg}));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both spies count over the whole slot, so the numbers below add up from step to step.
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

        // A configuration equal to the held one: nothing at all.
        model->setConfig(2, model->getConfig());
        QCOMPARE(resets.count() + changed.count(), 0);

        // Only a name: the rows stay and are refreshed.
        cfg.hovCoreConfig.hist.plotConfigs[1].name = QStringLiteral("beam");
        model->setConfig(3, appConfig({cfg}));
        QCOMPARE(resets.count(), 0);
        // A dataChanged range lies under one parent, so refreshing the board row and its histogram
        // rows takes at least two signals.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(model->index(1, 0, model->index(0, 0)).data().toString(), QStringLiteral("beam"));

        // One more histogram, or a second board: rebuilt.
        cfg.hovCoreConfig.hist.plotConfigs.insert(3, HovHistPlotConfig{});
        model->setConfig(4, appConfig({cfg}));
        // A fourth plot entry changes the number of rows, which the model answers with a reset. A
        // view drops its open editors then, which is why a mere change of name must not cause one.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model->rowCount(model->index(0, 0)), 4);
        model->setConfig(5, appConfig({cfg, boardConfig(2, 1)}));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model->rowCount(), 2);
    }
};

// Starts a GUI or widgets application, depending on the Qt modules in the build, unlike the board
// tests, which run on a core application.
QTEST_MAIN(tst_HovHistModel)
#include "tst_HovHistModel.moc"
