// The trigger-logic form: the look-up table encoding of a common OR or AND of ticked inputs and its
// decoding, the form's controls and what it sends, the growing list of inputs, and the names of the
// controller's input channels.

#include "gui/PhyTrigLut.h"
#include "gui/WoxKibLogicForm.h"

#include "MessageCapture.h"
#include "Screenshot.h"

#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// Builds a full 16-word table that is zero except for the given {word index, value} pairs. An
// index must lie in 0 to 15, since the vector is not grown for it.
QVector<unsigned short> words(std::initializer_list<std::pair<int, unsigned short>> set)
{
    QVector<unsigned short> table(16, 0);
    for (const auto &word : set)
        table[word.first] = word.second;
    return table;
}

// The order of the list matters: the tests take a box's position as its input number. The boxes
// are looked up afresh on each call, so ones the form adds later are found too.
QList<QCheckBox *> boxes(const WoxKibLogicForm &form)
{
    return form.findChild<QWidget *>(QStringLiteral("groupBoxPhy"))->findChildren<QCheckBox *>();
}

// Reads the configuration carried by the newest signal. The spy must hold at least one, because
// last() on an empty list is invalid.
WoxKibConfig lastSent(const QSignalSpy &spy)
{
    return spy.last().at(0).value<WoxKibConfig>();
}

} // namespace

// Lets a Logic value travel through QVariant, which the test's data columns and QFETCH rely on. It
// has to stand at global scope, ahead of the first such use.
Q_DECLARE_METATYPE(PhyTrigLut::Logic)

class tst_WoxKibLogicForm : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared and calls each one's _data partner first,
    // then repeats the test once per row.
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void everyMaskComesBack();
    void startsWithTheHeldDefaults();
    void tickedInputsMakeTheTable();
    void shownBlocksAreNotSentBack();
    void heldThresholdBeyondTheRange_data();
    void heldThresholdBeyondTheRange();
    void logicEditsAreSent();
    void inputListGrowsWithoutSending();
    void inputNames_data();
    void inputNames();

private:
    static PhyTrigLut::Logic logic(bool orMode, quint16 mask) { return PhyTrigLut::Logic{orMode, mask}; }
};

// The table has one bit for each of the 256 patterns of eight inputs: entry n is bit n % 16 of
// word n / 16. OR sets every entry that shares a bit with the mask; AND sets the single entry
// whose number equals the mask.
void tst_WoxKibLogicForm::encode_data()
{
    QTest::addColumn<PhyTrigLut::Logic>("logic");
    QTest::addColumn<QVector<unsigned short>>("table");
    QVector<unsigned short> orOf02(16, 0xFAFA); // bits 1, 3, 4, 5, 6, 7, 9, 11 to 15 of every word
    QTest::newRow("OR of inputs 0 and 2") << logic(true, 0x5) << orOf02;
    // The mask 0x5 is entry 5, so bit 5 of word 0, 0x0020. Entry 7, where input 1 is on as well,
    // stays clear: the AND matches this exact pattern.
    QTest::newRow("AND of inputs 0 and 2") << logic(false, 0x5) << words({{0, 0x0020}});
    QTest::newRow("OR of nothing") << logic(true, 0) << QVector<unsigned short>(16, 0);
    // Entry 0, the pattern with no input on, is set, so this differs from the OR of nothing, which
    // leaves the table clear.
    QTest::newRow("AND of nothing") << logic(false, 0) << words({{0, 0x0001}});
    // Input 7 has the weight 128, so entries 128 to 255 are set, which are exactly words 8 to 15.
    QTest::newRow("OR of input 7")
        << logic(true, 0x80)
        << words({{8, 0xFFFF}, {9, 0xFFFF}, {10, 0xFFFF}, {11, 0xFFFF}, {12, 0xFFFF}, {13, 0xFFFF}, {14, 0xFFFF}, {15, 0xFFFF}});
    // Entry 255 is bit 15 of word 15, the last one in the table.
    QTest::newRow("AND of every input") << logic(false, 0xFF) << words({{15, 0x8000}});
    // The index has eight bits, so 0x0305 counts as 0x05 and gives the same table as the first
    // row.
    QTest::newRow("inputs from 8 on stay out (OR)") << logic(true, 0x0305) << orOf02;
    QTest::newRow("inputs from 8 on stay out (AND)") << logic(false, 0xFF05) << words({{0, 0x0020}});
}

void tst_WoxKibLogicForm::encode()
{
    QFETCH(PhyTrigLut::Logic, logic);
    QFETCH(QVector<unsigned short>, table);
    QCOMPARE(PhyTrigLut::encode(logic), table);
}

// Decoding goes by the number of set entries: none or one reads as AND, with the entry's number as
// the mask, and two or more read as OR.
void tst_WoxKibLogicForm::decode_data()
{
    QTest::addColumn<QVector<unsigned short>>("table");
    QTest::addColumn<bool>("orMode");
    QTest::addColumn<int>("mask");
    QTest::newRow("one entry: AND of its inputs") << words({{0, 0x0020}}) << false << 5;
    QTest::newRow("no entry: AND of nothing") << QVector<unsigned short>(16, 0) << false << 0;
    // A table without words must decode like one full of zeros, without reading past its end.
    QTest::newRow("empty table") << QVector<unsigned short>{} << false << 0;
    // Of the entries with a single input on (1, 2, 4, 8, 16, 32, 64, 128), 0xFAFA in every word
    // sets just 1 and 4, hence the mask 5.
    QTest::newRow("two or more: OR of the single-input entries") << QVector<unsigned short>(16, 0xFAFA) << true << 5;
    // Entry 3 would add input 1 if its bits were merged in. It counts towards the two entries that
    // select OR, but not towards the mask.
    QTest::newRow("only single-input entries count") << words({{0, 0x000A}}) << true << 1; // entries 1 and 3
    // 0x0116 has bits 1, 2, 4 and 8 set, the single-input entries of inputs 0 to 3, so the mask is
    // 0xF.
    QTest::newRow("short table, missing words clear") << QVector<unsigned short>{0x0116} << true << 0xF;
    // Counting the 17th word would bring in 16 more entries and turn this AND into an OR.
    QTest::newRow("words past 16 ignored") << (words({{0, 0x0020}}) << 0xFFFF) << false << 5;
}

void tst_WoxKibLogicForm::decode()
{
    QFETCH(QVector<unsigned short>, table);
    QFETCH(bool, orMode);
    QFETCH(int, mask);
    const PhyTrigLut::Logic decoded = PhyTrigLut::decode(table);
    QCOMPARE(decoded.orMode, orMode);
    QCOMPARE(int(decoded.mask), mask);
}

// Runs all 256 masks in both modes through encode() and decode(). An OR of even one input sets 128
// entries, so it cannot be mistaken for the one-entry AND.
void tst_WoxKibLogicForm::everyMaskComesBack()
{
    // OR of nothing gives the empty table, which the decoding reads as AND of nothing: the one
    // setting without a way back.
    for (int mask = 0; mask < 256; ++mask)
        for (bool orMode : {true, false}) {
            if (orMode && mask == 0)
                continue;
            const PhyTrigLut::Logic back = PhyTrigLut::decode(PhyTrigLut::encode(logic(orMode, quint16(mask))));
            QVERIFY2(back.orMode == orMode && back.mask == mask,
                     qPrintable(QStringLiteral("%1 of mask %2").arg(orMode ? "OR" : "AND").arg(mask)));
        }
}

void tst_WoxKibLogicForm::startsWithTheHeldDefaults()
{
    WoxKibLogicForm form;
    QCOMPARE(boxes(form).size(), 8);
    QCOMPARE(boxes(form).first()->text(), QStringLiteral("RZV East"));
    QCOMPARE(boxes(form).last()->text(), QStringLiteral("TPC Laser #1"));
    // The "val" property ties a box to its input number, here equal to its position in the list.
    QCOMPARE(boxes(form).at(5)->property("val").toInt(), 5);
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("comboBoxEast"))->currentText(), QStringLiteral("Majority"));
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("comboBoxWest"))->currentText(), QStringLiteral("Majority"));
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("comboBoxOut"))->currentText(), QStringLiteral("OR between East-West"));
    QCOMPARE(form.findChild<QSpinBox *>(QStringLiteral("spinBoxEastThr"))->maximum(), 5);
    QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("radioButtonPhyOr"))->isChecked());
    // With no block set yet, the form must report exactly a default-constructed configuration.
    QCOMPARE(form.woxKibConfig(), WoxKibConfig());
    QCOMPARE(form.objectName(), QStringLiteral("WoxKibLogicForm"));
}

void tst_WoxKibLogicForm::tickedInputsMakeTheTable()
{
    WoxKibLogicForm form;
    QSignalSpy sent(&form, &WoxKibLogicForm::woxKibConfigChanged);
    // Each click sends a whole configuration at once: the first carries the OR of input 0 alone,
    // the second the OR of inputs 0 and 2.
    boxes(form).at(0)->click();
    boxes(form).at(2)->click();
    QCOMPARE(sent.count(), 2);
    QCOMPARE(lastSent(sent).phyTrigLut, QVector<unsigned short>(16, 0xFAFA));

    // One switch toggles both buttons: one table sent.
    form.findChild<QRadioButton *>(QStringLiteral("radioButtonPhyAnd"))->click();
    QCOMPARE(sent.count(), 3);
    QCOMPARE(lastSent(sent).phyTrigLut, words({{0, 0x0020}}));
    QVERIFY(saveScreenshot(&form, QStringLiteral("wox-kib"), QStringLiteral("trigger-logic-form")));
}

// Filling the controls from a block changes their values just as an operator would, yet must send
// nothing. Otherwise showing a controller's settings would write them back to it.
void tst_WoxKibLogicForm::shownBlocksAreNotSentBack()
{
    WoxKibLogicForm form;
    QSignalSpy sent(&form, &WoxKibLogicForm::woxKibConfigChanged);
    WoxKibConfig block;
    block.eastLogic = 1;
    block.westThr = 4;
    block.outLogic = 1;
    block.phyTrigLut = QVector<unsigned short>(16, 0xFAFA);
    form.setWoxKibConfig(block);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("comboBoxEast"))->currentText(), QStringLiteral("Common AND"));
    QCOMPARE(form.findChild<QSpinBox *>(QStringLiteral("spinBoxWestThr"))->value(), 4);
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("comboBoxOut"))->currentText(), QStringLiteral("AND between East-West"));
    QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("radioButtonPhyOr"))->isChecked());
    QList<bool> ticked;
    for (QCheckBox *box : boxes(form))
        ticked << box->isChecked();
    // The table is not shown as such: it is decoded, and 0xFAFA in every word gives OR with the
    // mask 5, so boxes 0 and 2 are ticked.
    QCOMPARE(ticked, (QList<bool>{true, false, true, false, false, false, false, false}));

    // A table of one entry: AND mode with that entry's inputs.
    block.phyTrigLut = words({{1, 0x0008}}); // entry 19: inputs 0, 1 and 4
    form.setWoxKibConfig(block);
    QVERIFY(form.findChild<QRadioButton *>(QStringLiteral("radioButtonPhyAnd"))->isChecked());
    QVERIFY(boxes(form).at(4)->isChecked() && boxes(form).at(1)->isChecked() && !boxes(form).at(2)->isChecked());
    QCOMPARE(sent.count(), 0);

    // An edit starts from the block shown: only the edited field differs from it.
    form.findChild<QSpinBox *>(QStringLiteral("spinBoxWestThr"))->setValue(5);
    QCOMPARE(sent.count(), 1);
    WoxKibConfig edited = block;
    edited.westThr = 5;
    // The whole block is compared, so the one-entry table and the untouched logic fields must
    // survive the edit of the threshold as well.
    QCOMPARE(lastSent(sent), edited);
}

void tst_WoxKibLogicForm::heldThresholdBeyondTheRange_data()
{
    QTest::addColumn<bool>("east");
    QTest::newRow("east") << true;
    QTest::newRow("west") << false;
}

// A stored majority threshold above the 0 to 5 the box offers is shown as held and marked, and an
// edit of the other side's threshold sends it unclamped.
void tst_WoxKibLogicForm::heldThresholdBeyondTheRange()
{
    QFETCH(bool, east);
    WoxKibLogicForm form;
    QSignalSpy sent(&form, &WoxKibLogicForm::woxKibConfigChanged);
    WoxKibConfig block;
    (east ? block.eastThr : block.westThr) = 9;
    form.setWoxKibConfig(block);
    QCOMPARE(sent.count(), 0);
    // The class with the held-value features is asked for here, as QSpinBox has no
    // isHeldOutsideRange(). The east flag swaps the two boxes, so both sides run through the same
    // checks.
    auto *held = form.findChild<HeldValueSpinBox *>(east ? QStringLiteral("spinBoxEastThr") : QStringLiteral("spinBoxWestThr"));
    auto *other = form.findChild<HeldValueSpinBox *>(east ? QStringLiteral("spinBoxWestThr") : QStringLiteral("spinBoxEastThr"));
    QCOMPARE(held->text(), QStringLiteral("9"));
    QVERIFY(held->isHeldOutsideRange());
    QVERIFY(held->toolTip().contains(QLatin1String("outside the range 0 to 5")));
    other->setValue(2);
    QCOMPARE(sent.count(), 1);
    const WoxKibConfig edited = sent.last().at(0).value<WoxKibConfig>();
    // The thresholds are cast to int so that they compare, and print on a failure, as numbers. The
    // held 9 has to go out although the box's range ends at 5.
    QCOMPARE(int(east ? edited.eastThr : edited.westThr), 9);
    QCOMPARE(int(east ? edited.westThr : edited.eastThr), 2);
}

// Every value set here differs from the one before it, since Qt's boxes signal only real changes.
// The final count of 5 shows that each edit sent one configuration and no more.
void tst_WoxKibLogicForm::logicEditsAreSent()
{
    WoxKibLogicForm form;
    QSignalSpy sent(&form, &WoxKibLogicForm::woxKibConfigChanged);
    form.findChild<QComboBox *>(QStringLiteral("comboBoxEast"))->setCurrentIndex(1);
    QCOMPARE(lastSent(sent).eastLogic, 1);
    form.findChild<QSpinBox *>(QStringLiteral("spinBoxEastThr"))->setValue(3);
    QCOMPARE(lastSent(sent).eastThr, quint8(3));
    form.findChild<QComboBox *>(QStringLiteral("comboBoxWest"))->setCurrentIndex(0);
    QCOMPARE(lastSent(sent).westLogic, 0);
    form.findChild<QSpinBox *>(QStringLiteral("spinBoxWestThr"))->setValue(5);
    QCOMPARE(lastSent(sent).westThr, quint8(5));
    form.findChild<QComboBox *>(QStringLiteral("comboBoxOut"))->setCurrentIndex(1);
    QCOMPARE(lastSent(sent).outLogic, 1);
    QCOMPARE(sent.count(), 5);
}

void tst_WoxKibLogicForm::inputListGrowsWithoutSending()
{
    WoxKibLogicForm form;
    // Switching to AND sends a configuration, so it is done before the spy is attached and does
    // not count below.
    form.findChild<QRadioButton *>(QStringLiteral("radioButtonPhyAnd"))->click();
    QSignalSpy sent(&form, &WoxKibLogicForm::woxKibConfigChanged);
    const DeviceIndex a(0xE6, 1);
    // The second number is the count of physical triggers, which sets how many boxes there are: 10
    // adds boxes 8 and 9 to the first eight.
    form.setWoxKibBp(a, {16, 10});
    QCOMPARE(boxes(form).size(), 10);
    QCOMPARE(boxes(form).at(8)->text(), QStringLiteral("Unknown ch #8"));
    QCOMPARE(boxes(form).at(9)->text(), QStringLiteral("Unknown ch #9"));
    QVERIFY(!boxes(form).at(9)->isEnabled()); // no place in the table's index
    QCOMPARE(sent.count(), 0);               // the operator changed nothing

    // A second controller with fewer triggers must not take boxes away, and the repeated report
    // from the first one below must not add any.
    form.setWoxKibBp(DeviceIndex(0xE6, 2), {16, 6});
    QCOMPARE(boxes(form).size(), 10);
    form.setWoxKibBp(a, {16, 10});
    QCOMPARE(form.phyTrigCount(), quint16(10));

    MessageCapture log;
    // The reported count is capped at maxPhyTrigs and a message is logged, so a nonsensical report
    // cannot make the form create 60000 boxes.
    form.setWoxKibBp(a, {16, 60000});
    QCOMPARE(boxes(form).size(), int(WoxKibLogicForm::maxPhyTrigs));
    QVERIFY(log.contains(QStringLiteral("A controller reports 60000 physical triggers")));
    QCOMPARE(sent.count(), 0);
}

// The number in a name counts from the start of its range: input 12 lies in the range from 10 to
// 14, so it is West #2. From 17 on, the input number itself is shown.
void tst_WoxKibLogicForm::inputNames_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("name");
    // Every edge of every range, and one inside each.
    QTest::newRow("0") << 0 << "RZV East";
    QTest::newRow("1") << 1 << "RZV West";
    QTest::newRow("2") << 2 << "RZV Vertex";
    QTest::newRow("3") << 3 << "TOF";
    QTest::newRow("4") << 4 << "Luminosity";
    QTest::newRow("5") << 5 << "PENOX East #0";
    QTest::newRow("7") << 7 << "PENOX East #2";
    QTest::newRow("9") << 9 << "PENOX East #4";
    QTest::newRow("10") << 10 << "PENOX West #0";
    QTest::newRow("12") << 12 << "PENOX West #2";
    QTest::newRow("14") << 14 << "PENOX West #4";
    QTest::newRow("15") << 15 << "TPC Laser #0";
    QTest::newRow("16") << 16 << "TPC Laser #1";
    QTest::newRow("17") << 17 << "Unknown ch #17";
    QTest::newRow("20") << 20 << "Unknown ch #20";
    QTest::newRow("1000") << 1000 << "Unknown ch #1000";
}

void tst_WoxKibLogicForm::inputNames()
{
    QFETCH(int, input);
    QFETCH(QString, name);
    QCOMPARE(getWoxKibInputChName(input), name);
}

// Supplies main() with the QApplication that the form's widgets need. The include after it brings
// in the meta-object code for the Q_OBJECT class defined in this source.
QTEST_MAIN(tst_WoxKibLogicForm)
#include "tst_WoxKibLogicForm.moc"
