// Spin boxes for stored values: a held value outside the range is shown as held, marked, with the
// range in its tool tip, and emits nothing; focus and redraws keep it; every kind of edit is
// limited to the range and reaches valueChanged once; the range may change under a held value.
// A number typed past the range is taken, when finished, as the range's end, in every kind of box,
// however the range was set (through the box, through its base class, by property).

#include "Screenshot.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueDoubleSpinBox.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/showHexadecimal.h>

#include <QFormLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

class tst_HeldValueSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void heldValueIsShownMarked_data();
    void heldValueIsShownMarked();
    void numberMarkedUnderAStyleSheet_data();
    void numberMarkedUnderAStyleSheet();
    void focusWithoutEditKeepsIt();
    void editIsLimitedToTheRange_data();
    void editIsLimitedToTheRange();
    void typedNumberBeyondTheRangeIsItsEnd_data();
    void typedNumberBeyondTheRangeIsItsEnd();
    void rangeChangeUnderAHeldValue();
    void rangeSetThroughTheBase_data();
    void rangeSetThroughTheBase();
    void heldValueUnderARangeSetThroughTheBase();
    void valueInsideTheRangeIsAsBefore();
    void hexadecimalReadsAsStored();
    void wideEnoughForEveryNumberOfItsRange();
    void doubleSpinBox();
    void screenshot();
};

namespace {

// A box of the operator's range 1 to 682 with a tool tip of its own, the focus elsewhere.
struct Form
{
    QWidget window;
    QSpinBox *elsewhere = new QSpinBox;
    HeldValueSpinBox *box = new HeldValueSpinBox;

    Form()
    {
        auto *layout = new QFormLayout(&window);
        layout->addRow(QStringLiteral("Other"), elsewhere);
        layout->addRow(QStringLiteral("Latency"), box);
        box->setRange(1, 682);
        box->setToolTip(QStringLiteral("own tip"));
        EditorWheelGuard::guard(box);
        window.show();
        elsewhere->setFocus();
    }
};

QColor textColour(const QWidget *box)
{
    return box->palette().color(QPalette::Active, QPalette::Text);
}

} // namespace

void tst_HeldValueSpinBox::heldValueIsShownMarked_data()
{
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QString>("text");
    QTest::newRow("above") << qint64(5000) << QStringLiteral("5000");
    QTest::newRow("below") << qint64(0) << QStringLiteral("0");
    QTest::newRow("far below") << qint64(-7) << QStringLiteral("-7");
    QTest::newRow("beyond int") << qint64(3000000000) << QStringLiteral("3000000000");
}

void tst_HeldValueSpinBox::heldValueIsShownMarked()
{
    QFETCH(qint64, held);
    QFETCH(QString, text);
    Form form;
    const QColor plain = textColour(form.box);
    QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
    form.box->showHeld(held);
    QCOMPARE(form.box->text(), text);
    QCOMPARE(form.box->heldValue(), held);
    QVERIFY(form.box->isHeldOutsideRange());
    QVERIFY(HeldValueMark::isMarked(form.box));
    QCOMPARE(textColour(form.box), QColor(0xFF8800));
    QCOMPARE(form.box->toolTip(),
             QStringLiteral("Held value %1 lies outside the range 1 to 682; an edit is limited to the range").arg(text));
    QCOMPARE(form.box->minimum(), 1);
    QCOMPARE(form.box->maximum(), 682);
    QCOMPARE(changed.count(), 0);

    // Within the range again: as any other value, with the box's own look and tool tip.
    form.box->showHeld(100);
    QCOMPARE(form.box->text(), QStringLiteral("100"));
    QVERIFY(!form.box->isHeldOutsideRange());
    QCOMPARE(form.box->toolTip(), QStringLiteral("own tip"));
    QCOMPARE(textColour(form.box), plain);
    QCOMPARE(changed.count(), 0);
}

// Focus in and out, Enter without a change, a repaint: the held value stays, nothing is emitted.
// How many pixels of the box's text field (the number, not the arrows) are drawn in the mark colour.
static int markedPixels(QSpinBox *box)
{
    QLineEdit *field = box->findChild<QLineEdit *>();
    const QImage image = field->grab().toImage();
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            marked += pixel.red() > 200 && pixel.green() > 80 && pixel.green() < 190 && pixel.blue() < 90;
        }
    return marked;
}

void tst_HeldValueSpinBox::numberMarkedUnderAStyleSheet_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("no style sheet") << QString();
    // A window's own style sheet for its group boxes, as the counter unit's window has.
    QTest::newRow("window style sheet") << QStringLiteral("QGroupBox { border: 1px solid rgb(100, 100, 100); }");
}

// The number itself shows the mark, in the window's style as without one, and loses it on an edit.
void tst_HeldValueSpinBox::numberMarkedUnderAStyleSheet()
{
    QFETCH(QString, styleSheet);
    Form form;
    form.window.setStyleSheet(styleSheet);
    form.box->showHeld(5000);
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    QVERIFY2(markedPixels(form.box) > 10, "the held number is not drawn in the mark colour");
    form.box->setValue(100);
    QCOMPARE(markedPixels(form.box), 0);
    form.box->showHeld(0);
    QVERIFY(markedPixels(form.box) > 10);
}

void tst_HeldValueSpinBox::focusWithoutEditKeepsIt()
{
    for (const qint64 held : {qint64(5000), qint64(0), qint64(3000000000)}) {
        Form form;
        form.box->showHeld(held);
        QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
        QSignalSpy finished(form.box, &QAbstractSpinBox::editingFinished);
        form.box->setFocus();
        QTRY_VERIFY(form.box->hasFocus());
        QTest::keyClick(form.box, Qt::Key_Return);
        form.elsewhere->setFocus();
        QTRY_VERIFY(!form.box->hasFocus());
        form.box->interpretText();
        form.box->repaint();
        QVERIFY(finished.count() >= 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(form.box->text(), QString::number(held));
        QCOMPARE(form.box->heldValue(), held);
        QVERIFY(form.box->isHeldOutsideRange());
    }
}

void tst_HeldValueSpinBox::editIsLimitedToTheRange_data()
{
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("taken");
    QTest::newRow("above, key down") << qint64(5000) << "down" << 682;
    QTest::newRow("below, key up") << qint64(0) << "up" << 1;
    QTest::newRow("beyond int, key down") << qint64(3000000000) << "down" << 682;
    QTest::newRow("above, wheel down") << qint64(5000) << "wheel" << 682;
    QTest::newRow("above, typed 700") << qint64(5000) << "700" << 682;
    QTest::newRow("above, typed 682") << qint64(5000) << "682" << 682;
    QTest::newRow("above, typed 20") << qint64(5000) << "20" << 20;
    QTest::newRow("below, typed 0") << qint64(-7) << "0" << 1;
    QTest::newRow("above, setValue 9000") << qint64(5000) << "setValue 9000" << 682;
    QTest::newRow("above, setValue 300") << qint64(5000) << "setValue 300" << 300;
}

void tst_HeldValueSpinBox::editIsLimitedToTheRange()
{
    QFETCH(qint64, held);
    QFETCH(QString, edit);
    QFETCH(int, taken);
    Form form;
    form.box->showHeld(held);
    QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
    if (edit.startsWith(QLatin1String("setValue"))) {
        form.box->setValue(edit.mid(9).toInt());
    } else {
        form.box->setFocus();
        QTRY_VERIFY(form.box->hasFocus());
        if (edit == QLatin1String("down")) {
            QTest::keyClick(form.box, Qt::Key_Down);
        } else if (edit == QLatin1String("up")) {
            QTest::keyClick(form.box, Qt::Key_Up);
        } else if (edit == QLatin1String("wheel")) {
            QWheelEvent wheel(QPointF(5, 5), form.box->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(form.box, &wheel);
        } else {
            form.box->selectAll();
            QTest::keyClicks(form.box, edit);
            QTest::keyClick(form.box, Qt::Key_Return);
        }
    }
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), taken);
    QCOMPARE(form.box->value(), taken);
    QCOMPARE(form.box->heldValue(), qint64(taken));
    QCOMPARE(form.box->text(), QString::number(taken));
    QVERIFY(!form.box->isHeldOutsideRange());
    QCOMPARE(form.box->toolTip(), QStringLiteral("own tip"));
    // The base's range is the operator's again.
    QCOMPARE(static_cast<QSpinBox *>(form.box)->maximum(), 682);
    QCOMPARE(static_cast<QSpinBox *>(form.box)->minimum(), 1);
}

// Keystrokes past the range are kept while typing and the number is clamped when finished (Enter
// or focus out), never cut to the digits that fitted; a box holding a value beyond its range too.
void tst_HeldValueSpinBox::typedNumberBeyondTheRangeIsItsEnd_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("shown");
    QTest::newRow("above, Enter") << "int" << "9999" << "enter" << "670";
    QTest::newRow("above, focus out") << "int" << "9999" << "focus out" << "670";
    QTest::newRow("just above") << "int" << "671" << "enter" << "670";
    QTest::newRow("inside") << "int" << "300" << "enter" << "300";
    QTest::newRow("below") << "int" << "2" << "enter" << "4";
    QTest::newRow("zero below") << "int" << "0" << "enter" << "4";
    QTest::newRow("negative below") << "int" << "-5" << "enter" << "4";
    QTest::newRow("with suffix") << "suffix" << "1500" << "enter" << "670 ns";
    QTest::newRow("held, above") << "held" << "9999" << "enter" << "670";
    QTest::newRow("hexadecimal") << "hex" << "fff" << "enter" << "0xff";
    QTest::newRow("double above") << "double" << "9999.5" << "enter" << "670.00";
    QTest::newRow("double below") << "double" << "1.5" << "enter" << "4.00";
}

void tst_HeldValueSpinBox::typedNumberBeyondTheRangeIsItsEnd()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QString, shown);
    QWidget window;
    auto *layout = new QFormLayout(&window);
    auto *elsewhere = new QSpinBox;
    QAbstractSpinBox *box = nullptr;
    QSignalSpy *changed = nullptr;
    if (kind == QLatin1String("double")) {
        auto *number = new HeldValueDoubleSpinBox;
        number->setRange(4.0, 670.0);
        number->setValue(10.0);
        changed = new QSignalSpy(number, qOverload<double>(&QDoubleSpinBox::valueChanged));
        box = number;
    } else {
        auto *number = new HeldValueSpinBox;
        number->setRange(4, 670);
        if (kind == QLatin1String("suffix"))
            number->setSuffix(QStringLiteral(" ns"));
        if (kind == QLatin1String("hex")) {
            number->setRange(0, 0xFF);
            showHexadecimal(number);
        }
        number->setValue(10);
        if (kind == QLatin1String("held"))
            number->showHeld(5000);
        changed = new QSignalSpy(number, qOverload<int>(&QSpinBox::valueChanged));
        box = number;
    }
    const std::unique_ptr<QSignalSpy> spy(changed);
    layout->addRow(QStringLiteral("Other"), elsewhere);
    layout->addRow(QStringLiteral("Value"), box);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, typed);
    if (finish == QLatin1String("enter"))
        QTest::keyClick(box, Qt::Key_Return);
    else
        elsewhere->setFocus();
    QTRY_COMPARE(box->text(), shown);
    QCOMPARE(spy->count(), 1);
    QCOMPARE(box->hasAcceptableInput(), true);
}

// A range that changes while a held value is on show (a match window that follows the latency):
// the held value stays, marked against the new range, and inside it it is plain; nothing is emitted.
void tst_HeldValueSpinBox::rangeChangeUnderAHeldValue()
{
    Form form;
    form.box->showHeld(5000);
    QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
    form.box->setMaximum(100);
    QCOMPARE(form.box->text(), QStringLiteral("5000"));
    QVERIFY(form.box->toolTip().contains(QLatin1String("1 to 100")));
    form.box->setMaximum(6000);
    QCOMPARE(form.box->text(), QStringLiteral("5000"));
    QVERIFY(!form.box->isHeldOutsideRange());
    QCOMPARE(form.box->toolTip(), QStringLiteral("own tip"));
    QCOMPARE(changed.count(), 0);
}

// A range set where the box's own setters are passed over (a QSpinBox pointer, a form's property) is
// the range the box clamps to: 99999 into 10..65535 is 65535, not the 99 of Qt's default range.
void tst_HeldValueSpinBox::rangeSetThroughTheBase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("setRange, above") << "int" << "setRange" << "99999" << "65535";
    QTest::newRow("setRange, below") << "int" << "setRange" << "3" << "10";
    QTest::newRow("setRange, inside") << "int" << "setRange" << "5000" << "5000";
    QTest::newRow("setMinimum and setMaximum") << "int" << "bounds" << "70000" << "65535";
    QTest::newRow("properties, above") << "int" << "properties" << "99999" << "65535";
    QTest::newRow("properties, below") << "int" << "properties" << "-4" << "10";
    QTest::newRow("under a held value") << "int" << "held" << "99999" << "65535";
    QTest::newRow("under a held value, below") << "int" << "held" << "3" << "10";
    QTest::newRow("double, setRange") << "double" << "setRange" << "99999" << "65535.00";
    QTest::newRow("double, properties") << "double" << "properties" << "3" << "10.00";
    QTest::newRow("double, under a held value") << "double" << "held" << "99999" << "65535.00";
}

void tst_HeldValueSpinBox::rangeSetThroughTheBase()
{
    QFETCH(QString, kind);
    QFETCH(QString, set);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QWidget window;
    auto *layout = new QFormLayout(&window);
    HeldValueSpinBox *number = nullptr;
    HeldValueDoubleSpinBox *real = nullptr;
    QAbstractSpinBox *box = nullptr;
    if (kind == QLatin1String("double"))
        box = real = new HeldValueDoubleSpinBox;
    else
        box = number = new HeldValueSpinBox;
    layout->addRow(QStringLiteral("Value"), box);
    if (set == QLatin1String("held")) {
        if (real)
            real->showHeld(100000.0);
        else
            number->showHeld(100000);
    }
    if (set == QLatin1String("properties")) {
        box->setProperty("minimum", 10);
        box->setProperty("maximum", 65535);
    } else if (set == QLatin1String("bounds")) {
        static_cast<QSpinBox *>(number)->setMinimum(10);
        static_cast<QSpinBox *>(number)->setMaximum(65535);
    } else if (real) {
        static_cast<QDoubleSpinBox *>(real)->setRange(10.0, 65535.0);
    } else {
        static_cast<QSpinBox *>(number)->setRange(10, 65535);
    }
    // The box's own getters give the range set.
    QCOMPARE(number ? double(number->minimum()) : real->minimum(), 10.0);
    QCOMPARE(number ? double(number->maximum()) : real->maximum(), 65535.0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), shown);
    QCOMPARE(number ? double(number->value()) : real->value(), shown.toDouble());
    // The base holds the range it clamps to.
    QCOMPARE(box->property("minimum").toDouble(), 10.0);
    QCOMPARE(box->property("maximum").toDouble(), 65535.0);
}

// A held value and a bound set through the base: inside the range the value is plain, outside it
// it is marked against it; nothing is emitted. (A range through the base that leaves the shown value
// out clamps it, with valueChanged, as a QSpinBox does.)
void tst_HeldValueSpinBox::heldValueUnderARangeSetThroughTheBase()
{
    Form form;
    QSpinBox *base = form.box;
    form.box->showHeld(5000);
    QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
    base->setMaximum(6000);
    QTRY_COMPARE(form.box->toolTip(), QStringLiteral("own tip"));
    QVERIFY(!form.box->isHeldOutsideRange());
    QCOMPARE(form.box->text(), QStringLiteral("5000"));
    QCOMPARE(form.box->maximum(), 6000);
    form.box->showHeld(9000);
    QVERIFY(form.box->toolTip().contains(QLatin1String("1 to 6000")));
    base->setMinimum(20);
    QTRY_VERIFY(form.box->toolTip().contains(QLatin1String("20 to 6000")));
    QCOMPARE(form.box->minimum(), 20);
    QCOMPARE(form.box->text(), QStringLiteral("9000"));
    QCOMPARE(changed.count(), 0);
    // A step from the held value leads to the end of the range set through the base.
    form.box->stepBy(-1);
    QCOMPARE(form.box->value(), 6000);
    QCOMPARE(base->maximum(), 6000);
    QCOMPARE(changed.count(), 1);
}

// Inside the range the box is a QSpinBox: a lowered maximum clamps the operator's value, with
// valueChanged, as the programs' rules expect.
void tst_HeldValueSpinBox::valueInsideTheRangeIsAsBefore()
{
    Form form;
    form.box->showHeld(600);
    QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
    form.box->setMaximum(500);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form.box->value(), 500);
    QVERIFY(!form.box->isHeldOutsideRange());
}

void tst_HeldValueSpinBox::hexadecimalReadsAsStored()
{
    Form form;
    form.box->setRange(0, 0xFF);
    showHexadecimal(form.box);
    form.box->showHeld(0x1234);
    QCOMPARE(form.box->text(), QStringLiteral("0x1234"));
    QVERIFY(form.box->toolTip().contains(QLatin1String("0x1234 lies outside the range 0x0 to 0xff")));
    QSignalSpy changed(form.box, qOverload<int>(&QSpinBox::valueChanged));
    form.box->setFocus();
    QTRY_VERIFY(form.box->hasFocus());
    form.box->selectAll();
    QTest::keyClicks(form.box, QStringLiteral("50"));
    QTest::keyClick(form.box, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(form.box->value(), 0x50);
    QCOMPARE(form.box->text(), QStringLiteral("0x50"));
}

// A column of editors is sized once from their size hint: every number of the range must show whole.
void tst_HeldValueSpinBox::wideEnoughForEveryNumberOfItsRange()
{
    HeldValueSpinBox box;
    showHexadecimal(&box);
    box.setRange(0, 0xFFFF);
    const QFontMetrics metrics = box.fontMetrics();
    if (metrics.horizontalAdvance(QLatin1Char('8')) <= metrics.horizontalAdvance(QLatin1Char('f')))
        QSKIP("in this font no digit is wider than f");
    // A plain box asks for the room its widest text takes.
    QSpinBox widestShown;
    showHexadecimal(&widestShown);
    widestShown.setRange(0, 0x8888);
    QVERIFY2(box.sizeHint().width() >= widestShown.sizeHint().width(),
             qPrintable(QStringLiteral("0x0..0xffff asks for %1 px, 0x8888 needs %2 px")
                            .arg(box.sizeHint().width())
                            .arg(widestShown.sizeHint().width())));
    QVERIFY(box.minimumSizeHint().width() >= widestShown.minimumSizeHint().width());
}

void tst_HeldValueSpinBox::doubleSpinBox()
{
    HeldValueDoubleSpinBox box;
    box.setDecimals(3);
    box.setRange(0.0, 4.0e6);
    QSignalSpy changed(&box, qOverload<double>(&QDoubleSpinBox::valueChanged));
    box.showHeld(5.0e6);
    QCOMPARE(box.heldValue(), 5.0e6);
    QCOMPARE(box.text(), QStringLiteral("5000000.000"));
    QVERIFY(HeldValueMark::isMarked(&box));
    QVERIFY(box.toolTip().contains(QLatin1String("0.000 to 4000000.000")));
    QCOMPARE(changed.count(), 0);
    box.stepBy(-1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(box.value(), 4.0e6);
    QVERIFY(!box.isHeldOutsideRange());
}

// For a person to look at: two held values beyond their ranges beside a plain one, enabled and disabled.
void tst_HeldValueSpinBox::screenshot()
{
    QWidget window;
    auto *layout = new QFormLayout(&window);
    const auto add = [layout](const QString &name, qint64 held, bool enabled) {
        auto *box = new HeldValueSpinBox;
        box->setRange(1, 682);
        box->showHeld(held);
        box->setEnabled(enabled);
        layout->addRow(name, box);
    };
    add(QStringLiteral("Held 5000 (1 to 682)"), 5000, true);
    add(QStringLiteral("Held 0 (1 to 682)"), 0, true);
    add(QStringLiteral("Held 300 (1 to 682)"), 300, true);
    add(QStringLiteral("Held 5000, locked"), 5000, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(saveScreenshot(&window, QStringLiteral("qem-daq"), QStringLiteral("held-value-spin-boxes")));
}

QTEST_MAIN(tst_HeldValueSpinBox)
#include "tst_HeldValueSpinBox.moc"
