// The physical-trigger channel table: its cells by role, the edit rule, the flag-word layout, the
// coalesced check-box edits, the hits column from the counters, and the view's spin boxes whose
// typed values reach the model 1 ms after the last keystroke.

#include "GuiShots.h"
#include "gui/YitKibDeviceChModel.h"
#include "gui/YitKibDeviceChTableView.h"
#include "gui/YitKibSpinBoxDelegate.h"

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

namespace {

using M = YitKibDeviceChModel;

// Builds a channel block with known values, loads it into the model, and checks what the model
// shows, what it lets the user edit and which blocks it sends back. Edits enter through setData(),
// or through the spin boxes of a real view, and leave as a whole configuration block in
// phyTrigCfgChanged. Check-box edits are gathered by one timer and typed numbers are held by
// another, so several tests must let the event loop run before they look at the signal. Blocks set
// from outside go the other way and must not be sent back.
PhysicalTriggerConfig block(int channels = 16)
{
    PhysicalTriggerConfig c;
    // This is also the upper limit of the after time; channel 4's 30 lies inside it.
    c.trigDelay = 40;
    // Channels up to index 5 are filled in below, so a caller must ask for at least 6. Channel 0
    // keeps its defaults and serves as the row with reduction and time windows off.
    c.channels.resize(channels);
    c.channels[1].name = QStringLiteral("beam");
    c.channels[2].reducEn = 1;
    c.channels[2].reducFactor = 8;
    c.channels[4].beforeEn = 1;
    c.channels[4].beforeTime = 12;
    c.channels[4].afterEn = 1;
    c.channels[4].afterTime = 30;
    c.channels[5].delay = 17;
    // Bit 0 marks channel 0 as a start channel; the read mask is left at its default.
    c.startMask = 0x1;
    return c;
}

QVariant cell(const M &m, int row, int column, int role)
{
    return m.data(m.index(row, column), role);
}

} // namespace

// Each test makes its own model, so the only state they share is the default locale.
class tst_YitKibDeviceChModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void emptyBeforeFirstBlock();
    void cells_data();
    void cells();
    void flags_data();
    void flags();
    void editorEnabled_data();
    void editorEnabled();
    void delayKeepsTheOtherBits();
    void checkEditsCoalesce();
    void rowsBeyondTheMasks();
    void hitsFromCounters();
    void newBlocks();
    void spinBoxesCommit();
    void heldAfterTimeBeyondTheDelay();
};

void tst_YitKibDeviceChModel::emptyBeforeFirstBlock()
{
    M m;
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.columnCount(), 11);
    // Column headers have to work before there are rows, since a view can be opened before the
    // first block arrives.
    QCOMPARE(m.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Reduc factor"));
    QCOMPARE(m.headerData(0, Qt::Vertical).toInt(), 1);
    QVERIFY(!m.data(m.index(0, 0)).isValid());
    QVERIFY(!m.setData(m.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    QSignalSpy sent(&m, &M::phyTrigCfgChanged);
    // A direct call to what the check-box edits trigger: with no block set there is nothing to
    // send, and it must return quietly.
    m.postCheckStateChange();
    QCOMPARE(sent.size(), 0);
}

void tst_YitKibDeviceChModel::cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    // An invalid QVariant, the model's answer for a role that a cell does not serve.
    const QVariant none;
    QTest::newRow("unnamed") << 0 << 0 << int(Qt::DisplayRole) << QVariant("Ch #1");
    // The edit value is empty although "Ch #1" is displayed; otherwise opening and closing the
    // editor would store the placeholder as a real name.
    QTest::newRow("unnamed, edit value") << 0 << 0 << int(Qt::EditRole) << QVariant(QString());
    QTest::newRow("named") << 1 << 0 << int(Qt::DisplayRole) << QVariant("beam");
    QTest::newRow("start bit set") << 0 << 1 << int(Qt::CheckStateRole) << QVariant(int(Qt::Checked));
    QTest::newRow("read bit clear") << 0 << 2 << int(Qt::CheckStateRole) << QVariant(int(Qt::Unchecked));
    QTest::newRow("delay") << 5 << 3 << int(Qt::DisplayRole) << QVariant(17);
    // The delay takes 8 bits of the channel's flag word, hence 255.
    QTest::newRow("delay maximum") << 5 << 3 << int(M::MaximumRole) << QVariant(255);
    QTest::newRow("reduction") << 2 << 4 << int(Qt::CheckStateRole) << QVariant(int(Qt::Checked));
    QTest::newRow("factor") << 2 << 5 << int(Qt::EditRole) << QVariant(8);
    QTest::newRow("factor maximum") << 2 << 5 << int(M::MaximumRole) << QVariant(65535);
    QTest::newRow("hits without counters") << 0 << 6 << int(Qt::DisplayRole) << QVariant("-");
    QTest::newRow("hits tool tip") << 0 << 6 << int(Qt::ToolTipRole) << QVariant(QString("<CountAll> \u2192 <CountAfterReduction>"));
    // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128).
    QTest::newRow("hits alignment") << 0 << 6 << int(Qt::TextAlignmentRole) << QVariant(130);
    QTest::newRow("before") << 4 << 7 << int(Qt::CheckStateRole) << QVariant(int(Qt::Checked));
    QTest::newRow("before time") << 4 << 8 << int(Qt::DisplayRole) << QVariant(12);
    QTest::newRow("after time") << 4 << 10 << int(Qt::EditRole) << QVariant(30);
    // 40 is the block's trigDelay, so this limit moves with the block, unlike the fixed maximum of
    // the delay and the factor.
    QTest::newRow("after time maximum is the trigger delay") << 4 << 10 << int(M::MaximumRole) << QVariant(40);
    QTest::newRow("check box column has no text") << 0 << 1 << int(Qt::DisplayRole) << none;
    QTest::newRow("hits has no edit value") << 0 << 6 << int(Qt::EditRole) << none;
    QTest::newRow("other role") << 0 << 3 << int(Qt::DecorationRole) << none;
}

void tst_YitKibDeviceChModel::cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    M m;
    m.setPhyTrigCfg(block());
    QCOMPARE(cell(m, row, column, role), value);
    QCOMPARE(m.data(m.index(0, 6), Qt::FontRole).value<QFont>().family(), QStringLiteral("Monospace"));
}

// A locked cell loses only ItemIsEnabled and keeps its checkable or editable flag. The before and
// after columns need showExperts as well as editEnabled; the other editable columns need
// editEnabled alone.
void tst_YitKibDeviceChModel::flags_data()
{
    QTest::addColumn<bool>("editEnabled");
    QTest::addColumn<bool>("showExperts");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("flags");
    const int base = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren; // the table base's
    const int check = base | Qt::ItemIsUserCheckable;
    const int edit = base | Qt::ItemIsEditable;
    QTest::newRow("name") << true << false << 0 << edit;
    QTest::newRow("start bit") << true << false << 1 << check;
    QTest::newRow("delay") << true << false << 3 << edit;
    QTest::newRow("hits") << true << false << 6 << base;
    QTest::newRow("before, not expert") << true << false << 7 << (check & ~Qt::ItemIsEnabled);
    QTest::newRow("after time, not expert") << true << false << 10 << (edit & ~Qt::ItemIsEnabled);
    QTest::newRow("before, expert") << true << true << 7 << check;
    // The expert flag is on here to show that it does not override a locked table.
    QTest::newRow("name, not editable") << false << true << 0 << (edit & ~Qt::ItemIsEnabled);
    QTest::newRow("reduction, not editable") << false << true << 4 << (check & ~Qt::ItemIsEnabled);
}

void tst_YitKibDeviceChModel::flags()
{
    QFETCH(bool, editEnabled);
    QFETCH(bool, showExperts);
    QFETCH(int, column);
    QFETCH(int, flags);
    M m;
    m.setPhyTrigCfg(block());
    m.editEnabled = editEnabled;
    m.showExperts = showExperts;
    QCOMPARE(int(m.flags(m.index(3, column))), flags);
    QCOMPARE(m.flags(QModelIndex()), Qt::NoItemFlags);
}

// The spin boxes ask this role, not flags(), whether they are usable. Delay needs editEnabled; the
// factor also needs its channel's reduction on; a window time needs editEnabled, showExperts and
// its own window on. In the test block, reduction is on in row 2 and the windows in row 4, while
// row 0 has neither.
void tst_YitKibDeviceChModel::editorEnabled_data()
{
    QTest::addColumn<bool>("editEnabled");
    QTest::addColumn<bool>("showExperts");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("delay") << true << false << 0 << 3 << true;
    QTest::newRow("delay mid-run") << false << true << 0 << 3 << false;
    QTest::newRow("factor, reduction on") << true << false << 2 << 5 << true;
    QTest::newRow("factor, reduction off") << true << false << 0 << 5 << false;
    QTest::newRow("factor mid-run") << false << true << 2 << 5 << false;
    QTest::newRow("before time, expert") << true << true << 4 << 8 << true;
    QTest::newRow("before time, not expert") << true << false << 4 << 8 << false;
    QTest::newRow("after time mid-run") << false << true << 4 << 10 << false;
    QTest::newRow("before time, window off") << true << true << 0 << 8 << false;
    // The name column has no spin box, so the role stays false even with both switches on.
    QTest::newRow("name") << true << true << 0 << 0 << false;
}

void tst_YitKibDeviceChModel::editorEnabled()
{
    QFETCH(bool, editEnabled);
    QFETCH(bool, showExperts);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, enabled);
    M m;
    m.setPhyTrigCfg(block());
    m.editEnabled = editEnabled;
    m.showExperts = showExperts;
    QCOMPARE(cell(m, row, column, M::EditorEnabledRole).toBool(), enabled);
}

void tst_YitKibDeviceChModel::delayKeepsTheOtherBits()
{
    M m;
    PhysicalTriggerConfig c = block();
    c.channels[0].flags = 0xF00F; // the three enables, bit 3 and the top four bits set
    m.setPhyTrigCfg(c);
    QSignalSpy sent(&m, &M::phyTrigCfgChanged);
    QStringList order;
    // Records the order of the two signals: the block goes out first, so a slot on dataChanged
    // runs when the edit has already been sent.
    connect(&m, &M::phyTrigCfgChanged, this, [&] { order << "block"; });
    connect(&m, &QAbstractItemModel::dataChanged, this, [&] { order << "dataChanged"; });
    // setData() cuts the value to its field and does not clamp it; keeping to the range is the
    // spin box's job.
    QVERIFY(m.setData(m.index(0, M::ColDelay), 300, Qt::EditRole));
    QCOMPARE(order, QStringList({"block", "dataChanged"}));
    const PhysicalTriggerChConfig ch = sent[0][0].value<PhysicalTriggerConfig>().channels[0];
    QCOMPARE(int(ch.delay), 300 & 255);
    // The delay sits in bits 4 to 11. 300 & 255 is 44, or 0x2C, so the word becomes 0xF2CF with
    // the low four and top four bits untouched.
    QCOMPARE(ch.flags, quint16(0xF00F | (44 << 4)));
    QVERIFY(m.setData(m.index(0, M::ColReducFactor), 70000, Qt::EditRole)); // truncated to 16 bits
    // 70000 - 65536 leaves 4464.
    QCOMPARE(sent.last().at(0).value<PhysicalTriggerConfig>().channels[0].reducFactor, quint16(70000 & 0xFFFF));
    // The hits column is read-only, and a role other than the edit role is refused on an editable
    // column too.
    QVERIFY(!m.setData(m.index(0, M::ColHits), 1, Qt::EditRole));
    QVERIFY(!m.setData(m.index(0, M::ColDelay), 1, Qt::ToolTipRole));
}

void tst_YitKibDeviceChModel::checkEditsCoalesce()
{
    M m;
    m.setPhyTrigCfg(block());
    QSignalSpy sent(&m, &M::phyTrigCfgChanged);
    // Four edits in one go, on both masks and on a channel field. Each is accepted at once, but
    // the block must wait, so that a series of clicks does not write the configuration once per
    // box.
    QVERIFY(m.setData(m.index(3, M::ColStartBit), int(Qt::Checked), Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(5, M::ColReadBit), int(Qt::Checked), Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(0, M::ColStartBit), int(Qt::Unchecked), Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(6, M::ColAfterEn), int(Qt::Checked), Qt::CheckStateRole));
    QCOMPARE(sent.size(), 0);
    QVERIFY(m.checkTimer->isActive());
    // An interval of 0 fires as soon as the event loop is reached again, after all the edits made
    // in the same turn.
    QCOMPARE(m.checkTimer->interval(), 0);
    QTRY_COMPARE(sent.size(), 1);
    const PhysicalTriggerConfig c = sent[0][0].value<PhysicalTriggerConfig>();
    // The mask starts as 0x1, becomes 0x9 when channel 3 is set and 0x8 when channel 0 is cleared.
    QCOMPARE(c.startMask, 1u << 3);
    QCOMPARE(c.readMask, 1u << 5);
    QVERIFY(c.channels[6].afterEn);
}

void tst_YitKibDeviceChModel::rowsBeyondTheMasks()
{
    // Channel 32 would be bit 0 again: rows from 32 on have no start and read bits to edit.
    M m;
    // 40 channels against masks of 32 bits: row 31 is the last with a bit of its own.
    m.setPhyTrigCfg(block(40));
    QVERIFY(m.flags(m.index(31, M::ColStartBit)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(m.flags(m.index(32, M::ColStartBit)) & Qt::ItemIsUserCheckable));
    QVERIFY(!(m.flags(m.index(39, M::ColReadBit)) & Qt::ItemIsUserCheckable));
    QVERIFY(!cell(m, 32, M::ColStartBit, Qt::CheckStateRole).isValid());
    // If the row wrapped around, this uncheck would clear bit 0; the startMask check at the end
    // proves that it did not.
    QVERIFY(!m.setData(m.index(32, M::ColStartBit), int(Qt::Unchecked), Qt::CheckStateRole));
    // Reduction is stored in the channel itself and not in a mask, so it stays editable beyond row
    // 31.
    QVERIFY(m.flags(m.index(32, M::ColReduc)) & Qt::ItemIsUserCheckable);
    QCOMPARE(m.config->startMask, 0x1u);
}

void tst_YitKibDeviceChModel::hitsFromCounters()
{
    M m;
    m.setPhyTrigCfg(block());
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    BaseDevCountersMap counters;
    // The map is indexed by counter type, counter number and channel. The hits cell adds up
    // counters 0 and 1 of channel 2: 1000 + 234 = 1,234.
    counters[DevCountersTypes::Input][0][2] = 1000;
    counters[DevCountersTypes::Input][1][2] = 234;
    m.deviceStatusUpdated(counters);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().column(), 6);
    // Only the hits column, from the first to the last row, is announced; counters arrive
    // repeatedly and the other cells need no refresh.
    QCOMPARE(changed[0][1].toModelIndex(), m.index(15, 6));
    // The dash stands for a counter type that has not been delivered yet.
    QCOMPARE(cell(m, 2, 6, Qt::DisplayRole).toString(), QStringLiteral("1,234\u2192-"));
    counters[DevCountersTypes::InputAfterReduction][0][2] = 154;
    m.deviceStatusUpdated(counters);
    QCOMPARE(cell(m, 2, 6, Qt::DisplayRole).toString(), QStringLiteral("1,234\u2192154"));
    // Once both types are there, a channel without an entry reads as 0 and not as a dash.
    QCOMPARE(cell(m, 9, 6, Qt::DisplayRole).toString(), QStringLiteral("0\u21920"));
}

void tst_YitKibDeviceChModel::newBlocks()
{
    M m;
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // Stays empty through the whole test: a block that was set must not come back as an edit, or
    // the model and its source could answer each other.
    QSignalSpy sent(&m, &M::phyTrigCfgChanged);
    m.setPhyTrigCfg(block());
    QCOMPARE(resets.size(), 1);
    m.setPhyTrigCfg(block()); // equal: nothing
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changed.size(), 0);
    PhysicalTriggerConfig other = block();
    other.trigDelay = 90;
    // The same number of channels with different content is a refresh, and the after-time limit
    // follows the new trigger delay.
    m.setPhyTrigCfg(other);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(cell(m, 4, 10, M::MaximumRole).toInt(), 90);
    // A different number of channels changes the rows, so the model has to reset.
    m.setPhyTrigCfg(block(17));
    QCOMPARE(resets.size(), 2);
    QCOMPARE(m.rowCount(), 17);
    QCOMPARE(sent.size(), 0);
}

// An after-time held above the trigger delay (its editor's maximum) is shown as held, marked, and
// an edit of another channel sends it unclamped.
void tst_YitKibDeviceChModel::heldAfterTimeBeyondTheDelay()
{
    M m;
    PhysicalTriggerConfig config = block();
    // Above the block's trigger delay of 40; a plain QSpinBox would turn it into 40 without a
    // word.
    config.channels[4].afterTime = 60;
    m.setPhyTrigCfg(config);
    YitKibDeviceChTableView view;
    view.setModel(&m);
    view.resize(900, 560);
    m.showExperts = true;
    // showExperts is a plain field that emits nothing, so the view learns of the change only
    // through this call.
    m.sendDataChanged({});
    auto *held = qobject_cast<HeldValueSpinBox *>(view.indexWidget(m.index(4, M::ColAfterTime)));
    QVERIFY(held);
    QCOMPARE(held->text(), QStringLiteral("60"));
    QVERIFY(held->isHeldOutsideRange());
    QVERIFY(held->toolTip().contains(QLatin1String("outside the range 0 to 40")));
    QSignalSpy sent(&m, &M::phyTrigCfgChanged);
    // Every edit sends the whole block, so a value clamped in channel 4's box could slip out with
    // this change to channel 5.
    qobject_cast<QSpinBox *>(view.indexWidget(m.index(5, M::ColDelay)))->setValue(33);
    QTRY_COMPARE(sent.size(), 1);
    QCOMPARE(sent[0][0].value<PhysicalTriggerConfig>().channels[4].afterTime, quint16(60));
    QCOMPARE(held->text(), QStringLiteral("60"));
}

void tst_YitKibDeviceChModel::spinBoxesCommit()
{
    M m;
    m.setPhyTrigCfg(block());
    YitKibDeviceChTableView view;
    view.setModel(&m);
    view.resize(900, 560);
    QCOMPARE(spinBoxColumns, (QList<int>{3, 5, 10, 8}));
    QCOMPARE(view.spinBoxDelegate->commitTimer->interval(), 1);
    // Looks the box up afresh on each call, since a model reset can replace the widgets and leave
    // a kept pointer dangling.
    const auto box = [&](int row, int column) { return qobject_cast<QSpinBox *>(view.indexWidget(m.index(row, column))); };
    // No box shows its text selected: the table does not look as if every cell were selected.
    const auto selected = [&](int row, int column) { return box(row, column)->findChild<QLineEdit *>()->hasSelectedText(); };
    for (int column : spinBoxColumns) {
        QVERIFY(box(15, column));
        QVERIFY(!selected(15, column));
    }
    // The box takes its maximum from the model, here the trigger delay, and its enabled state from
    // the channel's reduction switch.
    QCOMPARE(box(4, M::ColAfterTime)->maximum(), 40);
    QVERIFY(!box(0, M::ColReducFactor)->isEnabled());
    QVERIFY(box(2, M::ColReducFactor)->isEnabled());

    // A new row after a reset gets its spin boxes.
    m.setPhyTrigCfg(block(17));
    // Row 16 did not exist before the reset, so its boxes can only come from the view having added
    // them for the new rows.
    for (int column : spinBoxColumns) {
        QVERIFY(box(16, column));
        QVERIFY(!selected(16, column));
    }

    // Typing commits 1 ms after the last change; switching to another box commits the first at once.
    QSignalSpy sent(&m, &M::phyTrigCfgChanged);
    box(5, M::ColDelay)->setValue(33);
    QCOMPARE(sent.size(), 0);
    // No event loop runs between the two edits, so the first block can only have been sent by the
    // switch itself. With one commit timer for all boxes, the pending delay would otherwise be
    // lost.
    box(2, M::ColReducFactor)->setValue(9);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0][0].value<PhysicalTriggerConfig>().channels[5].delay, quint16(33));
    // The second edit has no later switch to push it out and waits for the timer.
    QTRY_COMPARE(sent.size(), 2);
    QCOMPARE(sent[1][0].value<PhysicalTriggerConfig>().channels[2].reducFactor, quint16(9));

    // Mid-run the delay and factor boxes are off, like every other editor.
    m.editEnabled = false;
    // editEnabled is a plain field as well; without this call the existing boxes would keep their
    // old enabled state.
    m.sendDataChanged({});
    QVERIFY(!box(5, M::ColDelay)->isEnabled());
    QVERIFY(!box(2, M::ColReducFactor)->isEnabled());
    m.editEnabled = true;
    m.showExperts = true;
    m.sendDataChanged({});
    // Channel 4 has its before window on, so with both switches set all three conditions for this
    // box are met.
    QVERIFY(box(4, M::ColBeforeTime)->isEnabled());
    view.show();
    QVERIFY(saveShot(&view, "channel-table"));
}

QTEST_MAIN(tst_YitKibDeviceChModel)
#include "tst_YitKibDeviceChModel.moc"
