#pragma once
// Every spin box of a program's main window and of each dialog the window owns, found from the
// widget tree, typed into as the operator types: its maximum + 1 and its minimum - 1 with real keys
// and Enter. Each must show the range's end, hold the one range it clamps to, take the typed end
// into the configuration store as typing the end itself does, and keep its dialog on show after
// Enter. A box disabled or hidden until the operator ticks, checks or chooses a control of its window
// (an expert mode, an enable check box or check cell, a mode of a combo box) is walked with that
// control set, as the operator reaches it; only the boxes no control reaches are skipped. What is
// wrong comes back as readable lines; boxes that reach no store are listed apart (view settings, not
// a fault).

#include <qem-daq/gui/common/HeldValueDoubleSpinBox.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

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
    QStringList skipped; // what no control of its window makes editable, with why
    QStringList reached; // walked once a control was set: the box, then the control
    int walked = 0;
};

// The program's outermost widget: the main window a dialog belongs to.
inline QWidget *programRoot(QWidget *widget)
{
    while (widget->parentWidget())
        widget = widget->parentWidget();
    return widget;
}

// A commit still to come: a model or delegate gathers edits on a single-shot timer before it hands
// them on. The first such timer of the program, or none.
inline QTimer *pendingCommit(const QWidget *root)
{
    for (QTimer *timer : root->findChildren<QTimer *>())
        if (timer->isActive() && timer->isSingleShot())
            return timer;
    return nullptr;
}

// The queued hops from a box to the store and back, and every commit the program gathers on a
// timer, are over. Waits on the event loop, for as long as the program takes: a walk that went on
// before a commit would read a store not yet written.
inline void settle(QWidget *widget)
{
    QPointer<QWidget> root = programRoot(widget);
    for (int pass = 0; pass < 4 && root; ++pass) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A timer the program arms again and again (a poll, not a commit) holds the walk a minute at most.
    const QDeadlineTimer patience(60000);
    while (root && !patience.hasExpired()) {
        QTimer *commit = pendingCommit(root);
        if (!commit)
            break;
        QEventLoop loop;
        QObject::connect(commit, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QObject::connect(commit, &QObject::destroyed, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        // A timer stopped before it fires ends the wait too.
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&loop, commit] {
            if (!commit->isActive())
                loop.quit();
        });
        check.start(qMax(1, commit->interval()));
        loop.exec();
        for (int pass = 0; pass < 4 && root; ++pass) {
            QEventLoop hops;
            QTimer::singleShot(0, &hops, &QEventLoop::quit);
            hops.exec();
        }
    }
}

// The text of what names `widget` beside it in its parent's grid or row (a label, or the check box
// that enables it), empty when there is none.
inline QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    return QString();
}

inline QString labelBeside(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return QString();
    for (const QLabel *label : parent->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == widget && !label->text().isEmpty())
            return label->text();
    QLayout *layout = parent->layout();
    if (!layout)
        return QString();
    const int at = layout->indexOf(const_cast<QWidget *>(widget));
    if (auto *grid = qobject_cast<QGridLayout *>(layout); grid && at >= 0) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(at, &row, &column, &rows, &columns);
        for (int left = column - 1; left >= 0; --left)
            if (QLayoutItem *item = grid->itemAtPosition(row, left); item && !textOf(item->widget()).isEmpty())
                return textOf(item->widget());
    } else if (at > 0) {
        if (QLayoutItem *item = layout->itemAt(at - 1); item && !textOf(item->widget()).isEmpty())
            return textOf(item->widget());
    }
    return QString();
}

// Where the box is, for a person: its window, then its row and column in a view, its object name,
// its form label or the label beside it, and the group it sits in.
inline QString describe(const QAbstractSpinBox *box)
{
    QString where = box->window()->windowTitle();
    if (where.isEmpty())
        where = QString::fromLatin1(box->window()->metaObject()->className());
    QString what = box->objectName();
    for (QWidget *parent = box->parentWidget(); parent && what.isEmpty(); parent = parent->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(parent)) {
            const QModelIndex cell = view->indexAt(view->viewport()->mapFrom(box->parentWidget(), box->geometry().center()));
            QStringList rows;
            for (QModelIndex row = cell.siblingAtColumn(0); row.isValid(); row = row.parent())
                rows.prepend(row.data().toString());
            what = QStringLiteral("%1 row \"%2\" column \"%3\"")
                       .arg(view->objectName(), rows.join(QLatin1Char('/')),
                            view->model()->headerData(cell.column(), Qt::Horizontal).toString());
        } else if (auto *form = qobject_cast<QFormLayout *>(parent->layout())) {
            if (auto *label = qobject_cast<QLabel *>(form->labelForField(const_cast<QAbstractSpinBox *>(box))))
                what = QStringLiteral("\"%1\"").arg(label->text());
        }
    }
    if (what.isEmpty()) {
        const QString label = labelBeside(box);
        if (label.isEmpty()) {
            // Unnamed and unlabelled: its place among the boxes of its parent.
            const QList<QAbstractSpinBox *> siblings =
                box->parentWidget()->findChildren<QAbstractSpinBox *>(QString(), Qt::FindDirectChildrenOnly);
            what = QStringLiteral("%1 #%2").arg(QString::fromLatin1(box->metaObject()->className()))
                       .arg(siblings.indexOf(const_cast<QAbstractSpinBox *>(box)) + 1);
        } else {
            what = QStringLiteral("\"%1\"").arg(label);
        }
        for (QWidget *parent = box->parentWidget(); parent && parent != box->window(); parent = parent->parentWidget()) {
            auto *group = qobject_cast<QGroupBox *>(parent);
            if (group && !group->title().isEmpty()) {
                what = QStringLiteral("group \"%1\" %2").arg(group->title(), what);
                break;
            }
            if (!parent->objectName().isEmpty() && !parent->objectName().startsWith(QLatin1String("qt_"))) {
                what = QStringLiteral("%1 %2").arg(parent->objectName(), what);
                break;
            }
        }
    }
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
    settle(window);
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
        QStringList keys = end.keys() + past.keys();
        keys.removeDuplicates();
        for (const QString &key : qAsConst(keys))
            if (past.value(key) != end.value(key))
                differences << QStringLiteral("%1 = %2 where typing %3 stores %4")
                                   .arg(key, past.value(key, QStringLiteral("(none)")), typedText(box, typings[side + 2].number),
                                        end.value(key, QStringLiteral("(none)")));
        report.problems << QStringLiteral("%1: typed %2 (past the %3), the store got %4")
                               .arg(name, typedText(box, typings[side].number),
                                    side == 0 ? QStringLiteral("maximum") : QStringLiteral("minimum"),
                                    differences.join(QStringLiteral("; ")));
    }
    if (range.maximum != range.minimum && stored[2] == stored[3])
        report.unstored << name;
    // Back to what it showed, when the operator could type it.
    if (!heldShown && alive)
        type(box, original);
    ++report.walked;
}

// A control of a window the operator sets: a checkable action of its menus, a check box, a checkable
// group, a group of radio buttons, a combo box, a check cell of a view. Its positions are numbered
// from 0; -1 is none (radio buttons none of which is checked).
struct Control
{
    QString name;
    int positions;
    std::function<int()> position;
    std::function<void(int)> setPosition;
};

inline bool reachable(const QWidget *widget) { return widget->isVisible() && widget->isEnabled(); }

// A modal question the program asks while a control is set (a confirmation) is answered as Escape
// answers it: the walk changes nothing the operator would have to confirm.
inline void answerQuestionsWithEscape(QWidget *window)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *question = qobject_cast<QDialog *>(modal); question && question != window)
        question->reject();
}

inline QString buttonText(const QAbstractButton *button)
{
    return button->text().isEmpty() ? button->objectName() : button->text();
}

// The controls of `window` the operator can set now. Its menus are opened first: a menu may gather
// its actions as it opens.
inline std::vector<Control> controlsOf(QWidget *window)
{
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        if (menu->window() != menu || menu->parentWidget() == nullptr || menu->parentWidget()->window() != window)
            continue;
        menu->popup(window->mapToGlobal(QPoint()));
        menu->hide();
    }
    std::vector<Control> controls;
    const QString where = window->windowTitle();
    for (QAction *action : window->findChildren<QAction *>()) {
        if (!action->isCheckable() || !action->isEnabled() || action->associatedWidgets().isEmpty())
            continue;
        QPointer<QAction> at(action);
        controls.push_back({QStringLiteral("%1: action \"%2\"").arg(where, action->text()), 2,
                            [at] { return at ? int(at->isChecked()) : -1; },
                            [at](int checked) {
                                if (at && at->isEnabled() && at->isChecked() != bool(checked))
                                    at->trigger();
                            }});
    }
    for (QCheckBox *box : window->findChildren<QCheckBox *>()) {
        if (box->window() != window || !reachable(box))
            continue;
        QPointer<QCheckBox> at(box);
        controls.push_back({QStringLiteral("%1: check box \"%2\"").arg(where, buttonText(box)), 2,
                            [at] { return at ? int(at->isChecked()) : -1; },
                            [at](int checked) {
                                if (at && reachable(at) && at->isChecked() != bool(checked))
                                    at->click();
                            }});
    }
    for (QGroupBox *group : window->findChildren<QGroupBox *>()) {
        if (group->window() != window || !group->isCheckable() || !reachable(group))
            continue;
        QPointer<QGroupBox> at(group);
        controls.push_back({QStringLiteral("%1: group \"%2\"").arg(where, group->title()), 2,
                            [at] { return at ? int(at->isChecked()) : -1; },
                            [at](int checked) {
                                if (at && reachable(at) && at->isChecked() != bool(checked))
                                    at->setChecked(checked);
                            }});
    }
    // Radio buttons that exclude each other (one parent, auto-exclusive) make one control.
    QMap<QWidget *, QList<QPointer<QRadioButton>>> radios;
    for (QRadioButton *radio : window->findChildren<QRadioButton *>())
        if (radio->window() == window && radio->autoExclusive() && reachable(radio))
            radios[radio->parentWidget()] << radio;
    for (const QList<QPointer<QRadioButton>> &group : qAsConst(radios)) {
        if (group.size() < 2)
            continue;
        QStringList texts;
        for (const QPointer<QRadioButton> &radio : group)
            texts << buttonText(radio);
        controls.push_back({QStringLiteral("%1: radio buttons \"%2\"").arg(where, texts.join(QStringLiteral("\", \""))),
                            int(group.size()),
                            [group] {
                                for (int i = 0; i < group.size(); ++i)
                                    if (group.at(i) && group.at(i)->isChecked())
                                        return i;
                                return -1;
                            },
                            [group](int i) {
                                if (i >= 0 && group.at(i) && reachable(group.at(i)) && !group.at(i)->isChecked())
                                    group.at(i)->click();
                            }});
    }
    for (QComboBox *combo : window->findChildren<QComboBox *>()) {
        if (combo->window() != window || combo->isEditable() || combo->count() < 2 || !reachable(combo))
            continue;
        QPointer<QComboBox> at(combo);
        const QString label = labelBeside(combo);
        controls.push_back({QStringLiteral("%1: combo box \"%2\"").arg(where, label.isEmpty() ? combo->objectName() : label),
                            combo->count(), [at] { return at ? at->currentIndex() : -1; },
                            [at](int i) {
                                if (!at || !reachable(at) || i < 0 || i >= at->count() || at->currentIndex() == i)
                                    return;
                                // As a choice from the list: the index moves, then the choice is announced.
                                at->setCurrentIndex(i);
                                QMetaObject::invokeMethod(at, "activated", Qt::DirectConnection, Q_ARG(int, i));
                            }});
    }
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *model = view->model();
        if (view->window() != window || !model || !reachable(view))
            continue;
        std::function<void(const QModelIndex &)> cells = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex cell = model->index(row, column, parent);
                    const Qt::ItemFlags flags = model->flags(cell);
                    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !cell.data(Qt::CheckStateRole).isValid())
                        continue;
                    QStringList rows;
                    for (QModelIndex up = cell.siblingAtColumn(0); up.isValid(); up = up.parent())
                        rows.prepend(up.data().toString());
                    const QPersistentModelIndex at(cell);
                    const QPointer<QAbstractItemModel> owner(model);
                    controls.push_back({QStringLiteral("%1: %2 row \"%3\" column \"%4\"")
                                            .arg(where, view->objectName(), rows.join(QLatin1Char('/')),
                                                 model->headerData(column, Qt::Horizontal).toString()),
                                        2,
                                        [at] { return at.isValid() ? int(at.data(Qt::CheckStateRole).toInt() == Qt::Checked) : -1; },
                                        [at, owner](int checked) {
                                            if (owner && at.isValid() && (owner->flags(at) & Qt::ItemIsEnabled))
                                                owner->setData(at, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                                        }});
                }
                cells(model->index(row, 0, parent));
            }
        };
        cells(QModelIndex());
    }
    return controls;
}

inline QList<QPointer<QAbstractSpinBox>> boxesOf(QWidget *window)
{
    QList<QPointer<QAbstractSpinBox>> boxes;
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>())
        if (box->window() == window && (qobject_cast<QSpinBox *>(box) || qobject_cast<QDoubleSpinBox *>(box)))
            boxes << box;
    return boxes;
}

inline bool editable(const QAbstractSpinBox *box) { return reachable(box) && !box->isReadOnly(); }

// How near each box named in `waiting` is to the operator's keys: one for each of on show, enabled
// and writable.
inline QMap<QString, int> nearness(QWidget *window, const QSet<QString> &waiting)
{
    QMap<QString, int> near;
    for (const QPointer<QAbstractSpinBox> &box : boxesOf(window)) {
        const QString name = describe(box);
        if (waiting.contains(name))
            near[name] = int(box->isVisible()) + int(box->isEnabled()) + int(!box->isReadOnly());
    }
    return near;
}

// Walks the boxes of `window` named in `waiting` that the operator can type into now; they leave
// `waiting`. `how`, when given, is the control set to reach them. The boxes are sought again after
// each walk: a view may have put new editors in place of its old ones.
inline bool walkEditable(QWidget *window, QSet<QString> &waiting, const std::function<QString(const QString &)> &how,
                         const StoreReader &store, Report &report)
{
    bool any = false;
    for (bool found = true; found;) {
        found = false;
        for (const QPointer<QAbstractSpinBox> &box : boxesOf(window)) {
            reveal(box);
            const QString name = describe(box);
            if (!waiting.contains(name) || !editable(box))
                continue;
            waiting.remove(name);
            any = found = true;
            if (how)
                report.reached << QStringLiteral("%1 (with %2)").arg(name, how(name));
            walkBox(box, store, report);
            break;
        }
    }
    return any;
}

// Walks every box whose window is `window` (shown for it): those the operator can type into at
// once, then those a control of the window makes editable. A control that brought a box nearer (on
// show, enabled) stays set while the rest are sought: a box may need two, a menu's switch that shows
// its group and the check box that enables it. Every control is set back at the end.
inline void walkWindow(QWidget *window, const StoreReader &store, Report &report)
{
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    settle(window);
    QSet<QString> waiting;
    for (const QPointer<QAbstractSpinBox> &box : boxesOf(window)) {
        reveal(box);
        waiting << describe(box);
    }
    walkEditable(window, waiting, nullptr, store, report);

    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [window] { answerQuestionsWithEscape(window); });
    answering.start(50);
    struct Kept
    {
        Control control;
        int position;
        QSet<QString> nearer; // the boxes it brought nearer
    };
    std::vector<Kept> kept;
    for (bool reached = !waiting.isEmpty(); reached && !waiting.isEmpty();) {
        reached = false;
        for (const Control &control : controlsOf(window)) {
            if (waiting.isEmpty())
                break;
            if (std::any_of(kept.cbegin(), kept.cend(), [&control](const Kept &k) { return k.control.name == control.name; }))
                continue;
            const int original = control.position();
            if (original < 0)
                continue;
            const QMap<QString, int> before = nearness(window, waiting);
            for (int position = 0; position < control.positions; ++position) {
                if (position == original)
                    continue;
                control.setPosition(position);
                settle(window);
                QSet<QString> nearer;
                const QMap<QString, int> after = nearness(window, waiting);
                for (auto it = after.cbegin(); it != after.cend(); ++it)
                    if (it.value() > before.value(it.key()))
                        nearer << it.key();
                // The controls that brought the box nearer, in the order they were set.
                const auto how = [&kept, &control](const QString &name) {
                    QStringList controls;
                    for (const Kept &set : kept)
                        if (set.nearer.contains(name))
                            controls << set.control.name;
                    return (controls << control.name).join(QStringLiteral(", then "));
                };
                if (walkEditable(window, waiting, how, store, report) || !nearer.isEmpty()) {
                    kept.push_back({control, original, nearer});
                    reached = true;
                    break;
                }
                control.setPosition(original);
                settle(window);
            }
        }
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        it->control.setPosition(it->position);
        settle(window);
    }
    answering.stop();

    for (const QPointer<QAbstractSpinBox> &box : boxesOf(window)) {
        if (!box || !waiting.contains(describe(box)))
            continue;
        QStringList why;
        if (!box->isVisible())
            why << QStringLiteral("hidden");
        if (!box->isEnabled())
            why << QStringLiteral("disabled");
        if (box->isReadOnly())
            why << QStringLiteral("read-only");
        report.skipped << QStringLiteral("%1 (%2)").arg(describe(box), why.join(QStringLiteral(", ")));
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

// For the test log: what was walked, what only a control reached, what no control reached, what
// reached no store.
inline QString summary(const Report &report)
{
    const auto list = [](const QStringList &names) {
        return names.isEmpty() ? QStringLiteral(" none") : QStringLiteral("\n  ") + names.join(QStringLiteral("\n  "));
    };
    return QStringLiteral("%1 spin boxes walked; reached by setting a control:%2\nskipped, no control of their window "
                          "makes them editable:%3\nreaching no store:%4")
        .arg(report.walked)
        .arg(list(report.reached), list(report.skipped), list(report.unstored));
}

// The failure message: Qt Test cuts a message at about a thousand characters, so every problem is
// also logged on a line of its own, whole, and a list that would be cut is named by its count.
inline QString problems(const Report &report)
{
    for (const QString &problem : report.problems)
        qWarning().noquote() << problem;
    const QString all = report.problems.join(QLatin1Char('\n'));
    if (all.size() < 900)
        return all;
    return QStringLiteral("%1 problems, each logged whole above; the first: %2")
        .arg(report.problems.size())
        .arg(report.problems.first());
}

} // namespace SpinBoxWalk
