// The 40-LVDS tree: modules with their shared channel enables, the luminosity branch, shapers,
// build parameters sizing the unit, input states and counters shown at most every 100 ms, the
// 10 ms commit, and the editable flag.

#include "gui/Gix40Lvds/Gix40LvdsModel.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// The module number is shown in hexadecimal without prefix: 0x21 reads "21" in the tree.
const DeviceIndex unit(0xE4, 0x21);

// Each part has a size of its own (modules of 3 and 4 enables, 5 luminosity enables, 2 resets), so
// a mix-up of parts shows as a wrong row count. The shapers 7, 9 and 4 differ for the same reason.
BaseDeviceAppConfig oneUnit()
{
    BaseDeviceAppConfig config;
    ModularDeviceConfig &board = config.findDevice(unit);
    board.enabled = true;
    board.gix40LvdsTofModules = {{7, QVector<bool>(3, true)}, {9, QVector<bool>(4, false)}};
    board.gix40LvdsLumEn = QVector<bool>(5, true);
    board.gix40LvdsLumShaper = 4;
    board.gixDecDesReset = {false, false};
    return config;
}

// Gives all 5 luminosity channels of oneUnit() the same counter; bit n of `state` is the input of
// channel n.
Gix40LvdsLuminosityStatus lumStatus(quint64 state, quint32 counter)
{
    return {state, QVector<quint32>(5, counter)};
}

} // namespace

// Each test gets a new model from init(), drives it through its setters or setData(), and then
// reads the cells or the model's own config, decDesBpMap and statusTimer. Edits and statuses wait
// on timers, so a test that expects their effect must let the event loop run first.
class tst_Gix40LvdsModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void treeOfModulesAndLuminosity();
    void sharedEnablesAndShapers();
    void channelRowsTakeNoShaper();
    void shownChangesAreAnnounced_data();
    void shownChangesAreAnnounced();
    void buildParametersSizeTheUnit();
    void inputStates();
    void statusIsThrottled();
    void returnToTheShownValueIsNotShownLate();
    void countersFromTheBase();
    void notEditableTakesNoEdit();

private:
    QModelIndex unitRow() const { return model->index(0, 0, model->index(0, 0)); }
    // Child 0 and up are the modules, and luminosity comes after the last of them: child 2 with
    // oneUnit(). Without `ch` the result is the branch row itself in `column`. The parent is
    // always taken in column 0, since that is where the channels hang.
    QModelIndex row(int child, int ch = -1, int column = 0) const
    {
        const QModelIndex parent = model->index(child, 0, unitRow());
        return ch < 0 ? parent.sibling(parent.row(), column) : model->index(ch, column, parent);
    }

    std::unique_ptr<Gix40LvdsModel> model;
};

void tst_Gix40LvdsModel::init()
{
    model = std::make_unique<Gix40LvdsModel>();
    model->setConfig(1, oneUnit());
}

void tst_Gix40LvdsModel::treeOfModulesAndLuminosity()
{
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("All"));
    QCOMPARE(unitRow().data().toString(), QStringLiteral("21"));
    QCOMPARE(model->rowCount(unitRow()), 3);
    QCOMPARE(row(0).data().toString(), QStringLiteral("mod #0"));
    // Two channels share each enable, so 3 enables give 6 rows and 4 give 8; luminosity has one
    // row for each of its 5 enables.
    QCOMPARE(model->rowCount(row(0)), 6);
    QCOMPARE(model->rowCount(row(1)), 8);
    QCOMPARE(row(2).data().toString(), QStringLiteral("Luminosity"));
    QCOMPARE(model->rowCount(row(2)), 5);
    QCOMPARE(row(1, 7).data().toString(), QStringLiteral("ch #7"));
    QCOMPARE(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("DecDes Reset"));
    // Both reset bits are clear, so the unit's summary box is unchecked.
    QCOMPARE(unitRow().sibling(0, Gix40LvdsModel::DecDesResetColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!row(0).sibling(0, Gix40LvdsModel::EnColumn).data(Qt::CheckStateRole).isValid()); // no box on a module

    // Only 16-SFP units: "All" without children.
    BaseDeviceAppConfig sfpOnly;
    sfpOnly.findDevice(DeviceIndex(0xE5, 1)).enabled = true;
    model->setConfig(2, sfpOnly);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);
}

void tst_Gix40LvdsModel::sharedEnablesAndShapers()
{
    QSignalSpy commits(model.get(), &ConfigTreeModel::configChanged);
    QCOMPARE(row(0, -1, Gix40LvdsModel::ShaperColumn).data(Qt::EditRole).toInt(), 7);
    QCOMPARE(row(2, -1, Gix40LvdsModel::ShaperColumn).data(Qt::EditRole).toInt(), 4);
    // Enable n of this module serves channels n and n + 3, so channel 4 writes enable 4 - 3 = 1.
    QVERIFY(model->setData(row(0, 4, Gix40LvdsModel::EnColumn), Qt::Unchecked, Qt::CheckStateRole));
    // Channel 4 of a module of 3 enables is enable 1: channel 1 follows.
    QCOMPARE(row(0, 1, Gix40LvdsModel::EnColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The neighbouring enables and the module's shaper must survive the write.
    QCOMPARE(model->config.deviceConfigs.value(unit).gix40LvdsTofModules.at(0).channelEn, (QVector<bool>{true, false, true}));
    QCOMPARE(model->config.deviceConfigs.value(unit).gix40LvdsTofModules.at(0).shaper, quint16(7));
    // This edit follows before the event loop has run, so it falls within the commit delay the
    // first edit began.
    QVERIFY(model->setData(row(1, -1, Gix40LvdsModel::ShaperColumn), 12, Qt::EditRole));
    QVERIFY(commits.wait(500));
    QCOMPARE(commits.count(), 1); // both edits in one commit
    QCOMPARE(commits.first().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(unit).gix40LvdsTofModules.at(1).shaper, quint16(12));
}

// A shaper belongs to a whole module or to the luminosity branch. Channel rows and the unit row
// must refuse the value, and must not pass it on to the branch above them.
void tst_Gix40LvdsModel::channelRowsTakeNoShaper()
{
    QVERIFY(!model->setData(row(0, 2, Gix40LvdsModel::ShaperColumn), 99, Qt::EditRole));
    QVERIFY(!model->setData(row(2, 3, Gix40LvdsModel::ShaperColumn), 99, Qt::EditRole));
    QVERIFY(!model->setData(unitRow().sibling(0, Gix40LvdsModel::ShaperColumn), 99, Qt::EditRole));
    QCOMPARE(model->config.deviceConfigs.value(unit).gix40LvdsTofModules.at(0).shaper, quint16(7));
    QCOMPARE(model->config.deviceConfigs.value(unit).gix40LvdsLumShaper, quint16(4));
    QVERIFY(!row(0, 2, Gix40LvdsModel::ShaperColumn).data(Qt::EditRole).isValid());
}

// `what` selects the one field the test changes; `announced` tells whether this tree shows that
// field.
void tst_Gix40LvdsModel::shownChangesAreAnnounced_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<bool>("announced");
    QTest::newRow("luminosity enable") << 0 << true;
    QTest::newRow("module enable") << 1 << true;
    QTest::newRow("module shaper") << 2 << true;
    QTest::newRow("luminosity shaper") << 3 << true;
    QTest::newRow("DecDes reset") << 4 << true;
    QTest::newRow("not shown") << 5 << false;
}

void tst_Gix40LvdsModel::shownChangesAreAnnounced()
{
    QFETCH(int, what);
    QFETCH(bool, announced);
    // Each change keeps all vector sizes, so the rows stay and the model has no cause for a reset,
    // which would make views lose their selection and expanded rows.
    BaseDeviceAppConfig next = oneUnit();
    ModularDeviceConfig &board = next.findDevice(unit);
    switch (what) {
    case 0: board.gix40LvdsLumEn[2] = false; break;
    case 1: board.gix40LvdsTofModules[1].channelEn[0] = true; break;
    case 2: board.gix40LvdsTofModules[0].shaper = 1; break;
    case 3: board.gix40LvdsLumShaper = 1; break;
    case 4: board.gixDecDesReset[1] = true; break;
    // The TOF sum threshold has no cell in this tree, so the new configuration is taken without a
    // dataChanged.
    default: board.gix16SfpTofSumThr = 5; break;
    }
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    model->setConfig(2, next);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(!changes.isEmpty(), announced);
}

void tst_Gix40LvdsModel::buildParametersSizeTheUnit()
{
    QSignalSpy commits(model.get(), &ConfigTreeModel::configChanged);
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    // Luminosity grows from 5 enables to 8. New rows need a model reset, and the added enables
    // start switched on.
    model->setGix40LvdsLuminosityBp(unit, {8, 1});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(commits.count(), 1);
    QCOMPARE(model->config.deviceConfigs.value(unit).gix40LvdsLumEn, QVector<bool>(8, true));
    // The same parameters again change no size and must not commit.
    model->setGix40LvdsLuminosityBp(unit, {8, 1});
    QCOMPARE(commits.count(), 1);

    // The unit goes from 2 modules to 3, with 6 enables each. Module 0 keeps its three enables; of
    // the added ones, enable 3 comes out on, 4 and 5 off. The new module 2 starts with shaper 0.
    model->setGix40LvdsTofTriggerBp(unit, {3, 1, 4, 6});
    const QVector<Gix40LvdsTofTriggerModConfig> modules = model->config.deviceConfigs.value(unit).gix40LvdsTofModules;
    QCOMPARE(modules.size(), 3);
    QCOMPARE(modules.at(0).channelEn, (QVector<bool>{true, true, true, true, false, false}));
    QCOMPARE(modules.at(2).shaper, quint16(0));
    // With three modules child 2 is no longer luminosity but the last module: 6 enables, 12
    // channels.
    QCOMPARE(model->rowCount(row(2)), 12);
    QCOMPARE(commits.count(), 2);

    // The resets grow from 2 to 4 cleared bits, which makes the third commit.
    model->setGixDesDecBp(unit, {4, 0, 0, 0, 0, 0});
    QCOMPARE(model->config.deviceConfigs.value(unit).gixDecDesReset, QVector<bool>(4, false));
    model->setGixDesDecBp(DeviceIndex(0xE5, 3), {9, 0, 0, 0, 0, 0}); // not a 40-LVDS unit
    // Parameters of another kind of unit are not even stored.
    QVERIFY(!model->decDesBpMap.contains(DeviceIndex(0xE5, 3)));
    model->setGix40LvdsLuminosityBp(DeviceIndex(0xE4, 0x99), {2, 0}); // no entry: kept, sizes nothing
    // Still three: neither the foreign unit nor the one without a configuration entry caused a
    // commit.
    QCOMPARE(commits.count(), 3);
}

void tst_Gix40LvdsModel::inputStates()
{
    BaseDeviceAppConfig wide = oneUnit();
    // 66 channels reach past the 64 bits of the state word.
    wide.findDevice(unit).gix40LvdsLumEn = QVector<bool>(66, true);
    model->setConfig(2, wide);
    // The cast matters: shifting a plain 32-bit int by 35 is undefined. Channel 3 is checked below
    // because 35 - 32 = 3, where the bit would appear if the word were handled as 32 bits.
    Gix40LvdsLuminosityStatus status{quint64(1) << 35, QVector<quint32>(66, 0)};
    model->setGix40LvdsLuminosityStatus(unit, status);
    QCOMPARE(row(2, 35, Gix40LvdsModel::StateColumn).data().toString(), QStringLiteral("V"));
    QCOMPARE(row(2, 3, Gix40LvdsModel::StateColumn).data().toString(), QStringLiteral("X"));
    // A 64-bit word holds no state for channel 64 and above.
    QVERIFY(!row(2, 64, Gix40LvdsModel::StateColumn).data().isValid());
    QVERIFY(!row(2, 65, Gix40LvdsModel::StateColumn).data().isValid());
    QCOMPARE(row(2, 3, Gix40LvdsModel::StateColumn).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter));
    QCOMPARE(row(2, 3, Gix40LvdsModel::StateColumn).data(Qt::ToolTipRole).toString(), QStringLiteral("Current input state"));
    QVERIFY(!row(0, 0, Gix40LvdsModel::StateColumn).data().isValid()); // no TOF status yet
    // The status covers one module only. 0x2 sets bit 1, so channel 1 of module 0 is the one shown
    // as "V".
    Gix40LvdsTofTriggerStatus tof(1, Gix40LvdsTofTriggerModStatus{0x2, QVector<quint32>(6, 0)});
    model->setGix40LvdsTofTriggerStatus(unit, tof);
    // The luminosity status above has begun a throttle interval, so this one is shown only when
    // that interval ends; hence the retry.
    QTRY_COMPARE(row(0, 1, Gix40LvdsModel::StateColumn).data().toString(), QStringLiteral("V"));
    QVERIFY(!row(1, 0, Gix40LvdsModel::StateColumn).data().isValid()); // module 1 beyond the status
}

void tst_Gix40LvdsModel::statusIsThrottled()
{
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy intervals(model->statusTimer, &QTimer::timeout);
    // Counts the announcements that start at the top level. The model may send others for deeper
    // levels in the same update, and counting those would make one update look like several.
    const auto shown = [&changes] {
        int count = 0;
        for (const QList<QVariant> &change : qAsConst(changes))
            if (!change.at(0).toModelIndex().parent().isValid())
                ++count; // one whole-tree announcement begins at the top
        return count;
    };
    // Ten statuses in one go (the interval cannot end without the event loop): the first is shown.
    for (int i = 1; i <= 10; ++i)
        model->setGix40LvdsLuminosityStatus(unit, lumStatus(0, quint32(i)));
    // The first status finds no interval running and is shown at once; the other nine are held
    // back.
    QCOMPARE(shown(), 1);
    QVERIFY(model->statusTimer->isActive());
    QCOMPARE(row(2, 0, Gix40LvdsModel::CounterColumn).data().toString(), QStringLiteral("1"));
    // The interval ends: the newest is shown, and a new interval begins.
    QVERIFY(intervals.wait());
    QCOMPARE(shown(), 2);
    // Only the newest pending status counts: the counter goes from 1 straight to 10, and 2 to 9
    // are never shown.
    QCOMPARE(row(2, 0, Gix40LvdsModel::CounterColumn).data().toString(), QStringLiteral("10"));
    QVERIFY(model->statusTimer->isActive());
    // It ends with nothing pending: nothing shown, and the timer does not go on.
    QVERIFY(intervals.wait());
    QCOMPARE(shown(), 2);
    // A stopped timer lets the next status through at once again.
    QVERIFY(!model->statusTimer->isActive());
}

// A pending status must be dropped when a later one equals what is shown; otherwise the view would
// jump to the outdated "X" and 6 at the end of the interval.
void tst_Gix40LvdsModel::returnToTheShownValueIsNotShownLate()
{
    QSignalSpy intervals(model->statusTimer, &QTimer::timeout);
    model->setGix40LvdsLuminosityStatus(unit, lumStatus(1, 5)); // shown at once
    model->setGix40LvdsLuminosityStatus(unit, lumStatus(0, 6)); // pending
    model->setGix40LvdsLuminosityStatus(unit, lumStatus(1, 5)); // back to what is shown
    QVERIFY(intervals.wait());
    // A running timer here would mean that the interval's end had shown something and begun a new
    // interval.
    QVERIFY(!model->statusTimer->isActive()); // nothing was pending at its end
    QCOMPARE(row(2, 0, Gix40LvdsModel::StateColumn).data().toString(), QStringLiteral("V"));
    QCOMPARE(row(2, 0, Gix40LvdsModel::CounterColumn).data().toString(), QStringLiteral("5"));
}

void tst_Gix40LvdsModel::countersFromTheBase()
{
    model->setGix40LvdsLuminosityStatus(unit, lumStatus(0, 40));
    // The counters of the last status, 40, become the base that is subtracted from those to come.
    model->resetCounters();
    // Once the throttle's interval has run out, the next status is shown at once.
    QTRY_VERIFY(!model->statusTimer->isActive());
    model->setGix40LvdsLuminosityStatus(unit, lumStatus(0, 100));
    const QModelIndex cell = row(2, 1, Gix40LvdsModel::CounterColumn);
    // The cell shows 100 - 40 = 60, and its tooltip gives the two numbers behind it.
    QCOMPARE(cell.data().toString(), QStringLiteral("60"));
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("100 - 40"));
    // A new connection drops the base, so the cell shows the raw 100 again, without a further
    // status.
    model->onDeviceConnected(unit);
    QCOMPARE(cell.data().toString(), QStringLiteral("100"));
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), QStringLiteral("100"));
}

void tst_Gix40LvdsModel::notEditableTakesNoEdit()
{
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    model->setEditable(false);
    QVERIFY(!changes.isEmpty());
    // Qt requires both corners of a dataChanged range to have the same parent, so a tree of
    // several levels needs a separate signal for each parent.
    for (const QList<QVariant> &change : qAsConst(changes))
        QCOMPARE(change.at(0).toModelIndex().parent(), change.at(1).toModelIndex().parent());
    QVERIFY(!row(0, 0, Gix40LvdsModel::EnColumn).flags().testFlag(Qt::ItemIsEnabled));
    QVERIFY(!model->setData(row(0, 0, Gix40LvdsModel::EnColumn), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model->setData(row(0, -1, Gix40LvdsModel::ShaperColumn), 3, Qt::EditRole));
    // The refused edits must leave no trace in the configuration.
    QCOMPARE(model->config, oneUnit());
    model->setEditable(true);
    QVERIFY(model->setData(row(0, -1, Gix40LvdsModel::ShaperColumn), 3, Qt::EditRole));

    // Without a configuration there may be no range to announce, and a signal with invalid corners
    // would mislead a view.
    Gix40LvdsModel empty;
    QSignalSpy none(&empty, &QAbstractItemModel::dataChanged);
    empty.setEditable(false);
    QCOMPARE(none.count(), 0);
}

QTEST_MAIN(tst_Gix40LvdsModel)
#include "tst_Gix40LvdsModel.moc"
