// The controllers' TTL editor: one row per TTL channel of each board, the setters that never send,
// an edit that sends the board's whole list, the source named by the program's function, and the
// run states that allow editing.

#include <qem-daq/gui/dialogs/Ek24TtlIoDialog.h>
#include <qem-daq/gui/blocks/Ek24TtlIoWidget.h>

#include "Screenshot.h"

#include <QComboBox>
#include "Ek24Words.h"

#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace {

// Each test pushes word lists into the widget through its setters and then reads the cell editors
// back by row. A spy on ek24TtlIoConfigChanged separates the two directions: setters must leave it
// empty, an edit must add one signal with the board and its complete list. The two boards differ
// just in the second number of their index, so rows and signals of one can be told from the
// other's. The run state comes in separately and decides whether the editors are enabled.
const DeviceIndex boardA(0xE6, 1);
const DeviceIndex boardB(0xE6, 2);


// Gives null for a row that does not exist, and callers use the result unchecked, so the board
// must be configured first. It looks the cell up at each call because a setter may replace the
// row's editors.
QComboBox *sourceCell(const Ek24TtlIoWidget &widget, int row)
{
    return qobject_cast<QComboBox *>(widget.table()->cellWidget(row, 2));
}

QSpinBox *wordCell(const Ek24TtlIoWidget &widget, int row)
{
    return qobject_cast<QSpinBox *>(widget.table()->cellWidget(row, 3));
}

} // namespace

class tst_Ek24TtlIoWidget : public QObject
{
    Q_OBJECT
private slots:
    void rowsFollowTheBoardsWithoutSending();
    void editsSendTheWholeList();
    void editableInTheEditingStates_data();
    void editableInTheEditingStates();
};

void tst_Ek24TtlIoWidget::rowsFollowTheBoardsWithoutSending()
{
    Ek24TtlIoDialog dialog;
    Ek24TtlIoWidget &widget = *dialog.getTtlIoWidget();
    widget.setTrigInputNameMap([](int n) { return QStringLiteral("in-%1").arg(n); });
    QSignalSpy sent(&widget, &Ek24TtlIoWidget::ek24TtlIoConfigChanged);
    widget.setEk24TtlIoConfig(boardB, ek24Words({0x0103, 0x0004}));
    widget.setEk24TtlIoConfig(boardA, ek24Words({0x0001}));
    widget.setEk24TtlIoBuildParams(boardA, {3, 0, 0}); // more words than configured: shown as 0
    // Board A has one configured word but three built channels, so three rows; board B adds its
    // two words, five in all. B was set first yet starts at row 3: the order of the calls does not
    // decide the order of the rows.
    QCOMPARE(widget.table()->rowCount(), 5);
    QCOMPARE(widget.rowOf(boardA, 2), 2);
    QCOMPARE(widget.rowOf(boardB, 0), 3);
    QCOMPARE(widget.rowOf(boardB, 2), -1);
    QCOMPARE(widget.table()->item(3, 0)->text(), boardB.getSerialStr());
    // The low byte of 0x0103 is source 3, hence "in-3"; the high byte plays no part in the name.
    QCOMPARE(sourceCell(widget, 3)->currentText(), QStringLiteral("in-3"));
    QCOMPARE(wordCell(widget, 3)->value(), 0x0103);
    QCOMPARE(wordCell(widget, 2)->value(), 0);
    QCOMPARE(sent.count(), 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(saveScreenshot(&dialog, QStringLiteral("wox-kib"), QStringLiteral("ttl-dialog")));
}

void tst_Ek24TtlIoWidget::editsSendTheWholeList()
{
    Ek24TtlIoWidget widget;
    QSignalSpy sent(&widget, &Ek24TtlIoWidget::ek24TtlIoConfigChanged);
    widget.setEk24TtlIoConfig(boardA, ek24Words({0x0102, 0x0005}));

    // The source replaces the word's low byte and keeps the rest.
    QComboBox *source = sourceCell(widget, 0);
    source->setCurrentIndex(7);
    // Qt emits activated just for a user's choice, not for setCurrentIndex, so the test emits it
    // to stand for the operator.
    emit source->activated(7);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.last().at(0).value<DeviceIndex>(), boardA);
    QCOMPARE(sent.last().at(1).value<Ek24TtlIoConfig>(), ek24Words({0x0107, 0x0005}));
    QCOMPARE(wordCell(widget, 0)->value(), 0x0107);

    widget.editWord(boardA, 1, 0xBEEF);
    // The list builds on the earlier edit: channel 0 goes out as 0x0107, not as the 0x0102 first
    // set.
    QCOMPARE(sent.last().at(1).value<Ek24TtlIoConfig>(), ek24Words({0x0107, 0xBEEF}));
    widget.editWord(boardA, 1, 0xBEEF); // the same word again
    widget.editWord(boardA, 5, 1);      // no such channel
    widget.editWord(boardB, 0, 1);      // no such board
    QCOMPARE(sent.count(), 2);
}

void tst_Ek24TtlIoWidget::editableInTheEditingStates_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("editable");
    QTest::newRow("Ready") << FsmState::Ready << true;
    QTest::newRow("Error") << FsmState::Error << true;
    QTest::newRow("Running") << FsmState::Running << false;
    QTest::newRow("NotReady") << FsmState::NotReady << false;
}

void tst_Ek24TtlIoWidget::editableInTheEditingStates()
{
    QFETCH(FsmState, state);
    QFETCH(bool, editable);
    Ek24TtlIoWidget widget;
    widget.setEk24TtlIoConfig(boardA, ek24Words({1}));
    // The row exists before the state arrives, so this checks that editors already on show are
    // switched too.
    widget.onFsmStateChange(state);
    QCOMPARE(widget.isEditable(), editable);
    QCOMPARE(wordCell(widget, 0)->isEnabled(), editable);
    QCOMPARE(sourceCell(widget, 0)->isEnabled(), editable);
    widget.setEk24TtlIoConfig(boardA, ek24Words({2})); // rows made anew keep the state's rule
    QCOMPARE(wordCell(widget, 0)->isEnabled(), editable);
}

QTEST_MAIN(tst_Ek24TtlIoWidget)
#include "tst_Ek24TtlIoWidget.moc"
