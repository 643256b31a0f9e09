#pragma once
// Every spin box of a program's main window and of each dialog the window owns, found from the
// widget tree, typed into as the operator types: its maximum + 1 and its minimum - 1 with real keys
// and Enter. Each must show the range's end, hold the one range it clamps to, take the typed end
// into the configuration store as typing the end itself does, and keep its dialog on show after
// Enter. What is wrong comes back as readable lines; boxes that reach no store are listed apart
// (view settings, not a fault).

#include <qem-daq/gui/common/HeldValueDoubleSpinBox.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <limits>

namespace SpinBoxWalk {

// The store's content as path = value lines ("deviceConfigs.0.inputs.9.ceLut" = "51").
using Store = QMap<QString, QString>;
using StoreReader = std::function<Store()>;

inline void flatten(const QJsonValue &value, const QString &path, Store &into)
{
    const QString prefix = path.isEmpty() ? path : path + QLatin1Char('.');
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            flatten(it.value(), prefix + it.key(), into);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            flatten(array.at(i), prefix + QString::number(i), into);
    } else {
        into.insert(path, value.toVariant().toString());
    }
}

inline Store flattened(const QJsonObject &object)
{
    Store store;
    flatten(object, QString(), store);
    return store;
}

struct Report
{
    QStringList problems;
    QStringList unstored; // boxes whose edits reached no store
    int walked = 0;
    int skipped = 0; // disabled, read-only or not on show (a control the boards lack)
};

// A few passes of the event loop: the queued hops from a box to the store and back.
inline void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        bool done = false;
        QTimer::singleShot(0, [&done] { done = true; });
        (void)QTest::qWaitFor([&done] { return done; }, 5000);
    }
}

// Where the box is, for a person: its form label, its row in a view, or its object name.
inline QString describe(const QAbstractSpinBox *box)
{
    QString where = box->window()->windowTitle();
    if (where.isEmpty())
        where = QString::fromLatin1(box->window()->metaObject()->className());
    QString what = box->objectName();
    for (QWidget *parent = box->parentWidget(); parent && what.isEmpty(); parent = parent->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(parent)) {
            const QModelIndex cell = view->indexAt(view->viewport()->mapFrom(box->parentWidget(), box->geometry().center()));
            what = QStringLiteral("%1 row \"%2\" column \"%3\"")
                       .arg(view->objectName(), cell.siblingAtColumn(0).data().toString(),
                            view->model()->headerData(cell.column(), Qt::Horizontal).toString());
        } else if (auto *form = qobject_cast<QFormLayout *>(parent->layout())) {
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(const_cast<QAbstractSpinBox *>(box))))
                what = QStringLiteral("\"%1\"").arg(label->text());
        }
    }
    if (what.isEmpty())
        what = QString::fromLatin1(box->metaObject()->className());
    return QStringLiteral("%1: %2").arg(where, what);
}

// The range the box clamps an edit to: the framework box's own while it shows a held value outside
// it (the base's is then widened to the held value), else the one its base holds.
struct Range
{
    double minimum;
    double maximum;
};

inline Range clampRange(const QAbstractSpinBox *box)
{
    if (auto *held = qobject_cast<const HeldValueSpinBox *>(box); held && held->isHeldOutsideRange())
        return {double(held->minimum()), double(held->maximum())};
    if (auto *held = qobject_cast<const HeldValueDoubleSpinBox *>(box); held && held->isHeldOutsideRange())
        return {held->minimum(), held->maximum()};
    return {box->property("minimum").toDouble(), box->property("maximum").toDouble()};
}

// Empty when the framework box holds one range: its own getters give the base's.
inline QString twoRanges(const QAbstractSpinBox *box)
{
    double own[2] = {0, 0};
    if (auto *held = qobject_cast<const HeldValueSpinBox *>(box)) {
        if (held->isHeldOutsideRange())
            return QString();
        own[0] = held->minimum();
        own[1] = held->maximum();
    } else if (auto *held = qobject_cast<const HeldValueDoubleSpinBox *>(box)) {
        if (held->isHeldOutsideRange())
            return QString();
        own[0] = held->minimum();
        own[1] = held->maximum();
    } else {
        return QString();
    }
    const Range base = clampRange(box);
    if (own[0] == base.minimum && own[1] == base.maximum)
        return QString();
    return QStringLiteral("clamps to %1..%2 but its base holds %3..%4")
        .arg(own[0], 0, 'g', 12)
        .arg(own[1], 0, 'g', 12)
        .arg(base.minimum, 0, 'g', 12)
        .arg(base.maximum, 0, 'g', 12);
}

// The number as the operator types it into the box (its base, its decimals; no group separators).
inline QString typedText(const QAbstractSpinBox *box, double number)
{
    if (auto *spin = qobject_cast<const QSpinBox *>(box)) {
        const qint64 whole = qint64(number);
        const int base = spin->displayIntegerBase();
        if (base != 10)
            return (whole < 0 ? QStringLiteral("-") : QString()) + QString::number(qAbs(whole), base);
        return QString::number(whole);
    }
    QLocale locale = box->locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number, 'f', qobject_cast<const QDoubleSpinBox *>(box)->decimals());
}

// Types `text` and Enter into the box, its window active and the box in focus.
inline void type(QAbstractSpinBox *box, const QString &text)
{
    QWidget *window = box->window();
    if (!window->isVisible())
        window->show();
    QApplication::setActiveWindow(window);
    box->setFocus(Qt::TabFocusReason);
    (void)QTest::qWaitFor([box] { return box->hasFocus(); }, 2000);
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
}

// Every page of a stack (a tab) on the way to the box becomes the current one.
inline void reveal(QWidget *box)
{
    for (QWidget *widget = box; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget()))
            stack->setCurrentWidget(widget);
}

inline double valueOf(const QAbstractSpinBox *box) { return box->property("value").toDouble(); }

// The box of `window` that `describe` names `name`: a view that rebuilds its cells at a refresh
// puts a new box where the old one was.
inline QAbstractSpinBox *findAgain(QWidget *window, const QString &name)
{
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>())
        if (box->window() == window && box->isVisible() && describe(box) == name)
            return box;
    return nullptr;
}

// Walks one box; what is wrong goes into `report`.
inline void walkBox(QAbstractSpinBox *box, const StoreReader &store, Report &report)
{
    const QString name = describe(box);
    QPointer<QAbstractSpinBox> alive(box);
    QWidget *window = box->window();
    const bool dialog = qobject_cast<QDialog *>(window);
    const QString twice = twoRanges(box);
    if (!twice.isEmpty())
        report.problems << QStringLiteral("%1 %2").arg(name, twice);
    const Range range = clampRange(box);
    const bool heldShown = box->property("maximum").toDouble() != range.maximum
        || box->property("minimum").toDouble() != range.minimum;
    const QString original = box->property("cleanText").toString();
    // Past a bound by one, a box of the whole int range too: the text is read as typed, not as an int.
    struct Typing
    {
        double number;
        double expected;
    };
    const Typing typings[] = {{range.maximum + 1, range.maximum},
                              {range.minimum - 1, range.minimum},
                              {range.maximum, range.maximum},
                              {range.minimum, range.minimum}};
    Store stored[4];
    for (int i = 0; i < 4; ++i) {
        const QString text = typedText(box, typings[i].number);
        type(box, text);
        if (!alive)
            alive = box = findAgain(window, name);
        if (!alive) {
            report.problems << QStringLiteral("%1: gone after typing %2").arg(name, text);
            return;
        }
        if (dialog && !window->isVisible()) {
            report.problems << QStringLiteral("%1: Enter after %2 hid the dialog").arg(name, text);
            window->show();
            (void)QTest::qWaitForWindowExposed(window);
        }
        if (valueOf(box) != typings[i].expected)
            report.problems << QStringLiteral("%1: typed %2, took %3 (range %4..%5)")
                                   .arg(name, text)
                                   .arg(valueOf(box), 0, 'g', 12)
                                   .arg(range.minimum, 0, 'g', 12)
                                   .arg(range.maximum, 0, 'g', 12);
        stored[i] = store ? store() : Store();
    }
    // The end typed past reached the store as the end typed itself.
    for (int side = 0; side < 2; ++side) {
        const Store &past = stored[side];
        const Store &end = stored[side + 2];
        if (past == end)
            continue;
        QStringList differences;
        for (auto it = end.cbegin(); it != end.cend(); ++it)
            if (past.value(it.key()) != it.value())
                differences << QStringLiteral("%1 = %2 (typed end: %3)").arg(it.key(), past.value(it.key()), it.value());
        report.problems << QStringLiteral("%1: %2 past the range stored %3")
                               .arg(name, side == 0 ? QStringLiteral("above") : QStringLiteral("below"),
                                    differences.mid(0, 3).join(QStringLiteral("; ")));
    }
    if (range.maximum != range.minimum && stored[2] == stored[3])
        report.unstored << name;
    // Back to what it showed, when the operator could type it.
    if (!heldShown && alive)
        type(box, original);
    ++report.walked;
}

// Walks every box whose window is `window` (shown for it).
inline void walkWindow(QWidget *window, const StoreReader &store, Report &report)
{
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    settle();
    QList<QPointer<QAbstractSpinBox>> boxes;
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>())
        if (box->window() == window && (qobject_cast<QSpinBox *>(box) || qobject_cast<QDoubleSpinBox *>(box)))
            boxes << box;
    for (const QPointer<QAbstractSpinBox> &box : qAsConst(boxes)) {
        if (!box)
            continue;
        reveal(box);
        if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) {
            ++report.skipped;
            continue;
        }
        walkBox(box, store, report);
    }
}

// The main window and every dialog it owns.
inline Report walkProgram(QWidget *mainWindow, const StoreReader &store)
{
    Report report;
    walkWindow(mainWindow, store, report);
    for (QDialog *dialog : mainWindow->findChildren<QDialog *>()) {
        walkWindow(dialog, store, report);
        dialog->hide();
    }
    return report;
}

// For the test log: what was walked, what reached no store.
inline QString summary(const Report &report)
{
    return QStringLiteral("%1 spin boxes walked, %2 skipped (disabled, read-only or not on show); reaching no store: %3")
        .arg(report.walked)
        .arg(report.skipped)
        .arg(report.unstored.isEmpty() ? QStringLiteral("none") : report.unstored.join(QStringLiteral(", ")));
}

} // namespace SpinBoxWalk
