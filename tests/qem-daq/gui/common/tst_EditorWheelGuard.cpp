// Editors in a scrolled form and in a tree: a wheel turn without focus scrolls the view and leaves
// the value alone; with focus it steps the value; a typed number is taken once, when finished.

#include "WheelEvents.h"

#include <qem-daq/gui/models/CommonSpinBoxDelegate.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/blocks/FirFilterWidget.h>
#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

// Real widgets are shown in a scrolled view and sent wheel and key events, while spies or the
// model record what was taken. Each wheel test first turns the wheel over an editor without focus,
// where the value must stay. The typing tests count signals or model writes before and after the
// finishing key, so a value taken too early and one taken twice both fail. The block widgets are
// tested as constructed, without a guard call from the test.
class tst_EditorWheelGuard : public QObject
{
    Q_OBJECT

private slots:
    void wheelScrollsTheFormUnlessTheEditorHasFocus_data();
    void wheelScrollsTheFormUnlessTheEditorHasFocus();
    void typedNumberIsTakenWhenFinished_data();
    void typedNumberIsTakenWhenFinished();
    void delegateEditorCommitsOncePerFinishedNumber();
    void blockWidgetsTakeNoStrayWheel_data();
    void blockWidgetsTakeNoStrayWheel();
};

namespace {

// A form taller than its scroll area, a spin box and a combo box in the middle of it.
struct ScrolledForm
{
    QScrollArea area;
    QSpinBox *spin = nullptr;
    QComboBox *combo = nullptr;
    QSpinBox *elsewhere = nullptr; // where the focus is

    ScrolledForm()
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        elsewhere = new QSpinBox;
        layout->addWidget(elsewhere);
        layout->addSpacing(400);
        spin = new QSpinBox;
        spin->setRange(0, 100000);
        spin->setValue(1000);
        layout->addWidget(spin);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The middle entry leaves room for a step either way, so a stray wheel turn in either
        // direction would show.
        combo->setCurrentIndex(1);
        layout->addWidget(combo);
        layout->addSpacing(400);
        // The area takes ownership of the content. The content already has its layout here, as
        // QScrollArea requires.
        area.setWidget(content);
        area.resize(200, 200);
        EditorWheelGuard::guardAll(&area);
        area.show();
        // With 400 px of spacing on each side, the content is over 800 px high in a view of at
        // most 200, so the bar's range ends beyond 600. At 380 the editors are in view and a wheel
        // turn can still scroll on.
        area.verticalScrollBar()->setValue(380);
    }
};

} // namespace

void tst_EditorWheelGuard::wheelScrollsTheFormUnlessTheEditorHasFocus_data()
{
    QTest::addColumn<bool>("combo");
    QTest::newRow("spin box") << false;
    QTest::newRow("combo box") << true;
}

void tst_EditorWheelGuard::wheelScrollsTheFormUnlessTheEditorHasFocus()
{
    QFETCH(bool, combo);
    ScrolledForm form;
    QVERIFY(QTest::qWaitForWindowExposed(&form.area));
    form.elsewhere->setFocus();
    // The cast gives both branches of the conditional a common type; the spin box pointer then
    // converts by itself.
    QWidget *editor = combo ? static_cast<QWidget *>(form.combo) : form.spin;
    const auto value = [&] { return combo ? form.combo->currentIndex() : form.spin->value(); };
    const int before = value();
    // Both editors are spied on in both rows, so a change in the one not under test counts as
    // well.
    QSignalSpy spinSpy(form.spin, qOverload<int>(&QSpinBox::valueChanged));
    QSignalSpy comboSpy(form.combo, qOverload<int>(&QComboBox::currentIndexChanged));
    // StrongFocus takes focus by Tab and click but not by wheel. With Qt's usual WheelFocus the
    // first turn would focus the editor and the next ones would change it.
    QCOMPARE(editor->focusPolicy(), Qt::StrongFocus);

    const int scrolled = form.area.verticalScrollBar()->value();
    turnWheel(editor);
    QCOMPARE(value(), before);
    QCOMPARE(spinSpy.count() + comboSpy.count(), 0);
    QVERIFY(!editor->hasFocus());
    QVERIFY(form.area.verticalScrollBar()->value() > scrolled); // the view took it

    editor->setFocus();
    // Focus may arrive only after events are processed, so the check waits for it; a turn sent too
    // early would scroll the form again.
    QTRY_VERIFY(editor->hasFocus());
    turnWheel(editor);
    // Tested as "not equal" because the same turn lowers the spin box but moves the combo box on
    // to its next entry.
    QVERIFY(value() != before);
    QCOMPARE(spinSpy.count() + comboSpy.count(), 1);
}

void tst_EditorWheelGuard::typedNumberIsTakenWhenFinished_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("finishKey");
    QTest::addColumn<int>("taken");
    QTest::newRow("enter") << "1200" << int(Qt::Key_Return) << 1200;
    QTest::newRow("tab") << "1200" << int(Qt::Key_Tab) << 1200;
    // Key_Enter is the keypad's key and Key_Return the main one; Qt reports them separately, so
    // both are tried.
    QTest::newRow("negative") << "-20" << int(Qt::Key_Enter) << -20;
}

void tst_EditorWheelGuard::typedNumberIsTakenWhenFinished()
{
    QFETCH(QString, typed);
    QFETCH(int, finishKey);
    QFETCH(int, taken);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *spin = new QSpinBox;
    // The range admits the minus sign and each partial number of 1200, so 1, 12 and 120 would be
    // valid values if taken while typing.
    spin->setRange(-100, 5000);
    spin->setValue(7);
    layout->addWidget(spin);
    layout->addWidget(new QSpinBox); // where Tab goes
    EditorWheelGuard::guardAll(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    spin->setFocus();
    QTRY_VERIFY(spin->hasFocus());
    // The typed text replaces the 7 instead of being added to it.
    spin->selectAll();
    QSignalSpy spy(spin, qOverload<int>(&QSpinBox::valueChanged));
    QTest::keyClicks(spin, typed);
    // A spin box with keyboard tracking would have emitted four times for 1200 by now.
    QCOMPARE(spy.count(), 0);
    QTest::keyClick(spin, Qt::Key(finishKey));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), taken);
    // The arrows step at once.
    if (spin->hasFocus()) {
        // Reached in the Enter and Return rows; after Tab the focus is on the other box.
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spy.count(), 2);
    }
}

void tst_EditorWheelGuard::delegateEditorCommitsOncePerFinishedNumber()
{
    QStandardItemModel model(30, 1);
    for (int row = 0; row < model.rowCount(); ++row) {
        model.setData(model.index(row, 0), 5, Qt::EditRole);
        model.setData(model.index(row, 0), 4000, Qt::UserRole); // the editor's maximum
    }
    QTreeView view;
    CommonSpinBoxDelegate delegate;
    view.setItemDelegate(&delegate);
    view.resize(200, 150);
    view.setModel(&model);
    for (int row = 0; row < model.rowCount(); ++row)
        view.openPersistentEditor(model.index(row, 0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<int> written;
    // Connected after the model is filled, so the list holds just what the editors write.
    connect(&model, &QStandardItemModel::dataChanged, &model,
            [&](const QModelIndex &index) { written.append(index.data(Qt::EditRole).toInt()); });

    auto *editor = qobject_cast<QSpinBox *>(view.indexWidget(model.index(1, 0)));
    QVERIFY(editor);
    QVERIFY(EditorWheelGuard::isGuarded(editor));
    turnWheel(editor);
    QVERIFY(written.isEmpty());
    QVERIFY(view.verticalScrollBar()->value() > 0);

    // The wheel has scrolled the view, so row 1 may be out of sight. The row after the topmost
    // visible one is taken, as the top row may be cut off.
    editor = qobject_cast<QSpinBox *>(view.indexWidget(model.index(view.indexAt(QPoint(5, 5)).row() + 1, 0)));
    QVERIFY(editor);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("1200"));
    QVERIFY(written.isEmpty());
    QTest::keyClick(editor, Qt::Key_Tab);
    // Tab finishes the number and also moves the focus away; together they may write just once,
    // and none of 1, 12 or 120.
    QCOMPARE(written, QList<int>{1200});
}

void tst_EditorWheelGuard::blockWidgetsTakeNoStrayWheel_data()
{
    QTest::addColumn<QString>("block");
    QTest::newRow("RC trigger") << "RcTrigControlWidget";
    QTest::newRow("spill") << "SpillControlWidget";
    QTest::newRow("FIR filter") << "FirFilterWidget";
}

void tst_EditorWheelGuard::blockWidgetsTakeNoStrayWheel()
{
    QFETCH(QString, block);
    QWidget *widget = nullptr;
    if (block == QLatin1String("RcTrigControlWidget"))
        widget = new RcTrigControlWidget;
    else if (block == QLatin1String("SpillControlWidget"))
        widget = new SpillControlWidget;
    else
        widget = new FirFilterWidget;
    QScrollArea area;
    // The area now owns the widget and deletes it at the end of the test.
    area.setWidget(widget);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(unguardedEditors(widget), QStringList());
    const QList<QAbstractSpinBox *> spins = widget->findChildren<QAbstractSpinBox *>();
    // Without an editor the loop below would pass having checked nothing.
    QVERIFY(!spins.isEmpty());
    for (QAbstractSpinBox *spin : spins) {
        // Text is compared because QAbstractSpinBox has no value(); this way integer and
        // floating-point boxes share one loop.
        const QString before = spin->text();
        turnWheel(spin);
        QCOMPARE(spin->text(), before);
    }
}

QTEST_MAIN(tst_EditorWheelGuard)
#include "tst_EditorWheelGuard.moc"
