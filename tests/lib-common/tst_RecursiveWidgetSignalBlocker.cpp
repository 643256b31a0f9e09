/*
 * Checks the recursive widget listing and the scope guard that blocks signals for a whole widget
 * tree. Each test with widgets builds its own small tree, opens a guard in an inner block and
 * looks at the widgets after that block ends, because the guard's destructor does the restoring.
 * What must come back is the former state of each widget, not simply an unblocked one.
 */
#include <lib-common/RecursiveWidgetSignalBlocker.h>
#include <lib-common/listChildWidgetsRecursive.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// root
// ├── edit
// └── group (with a layout, which is no widget)
//     ├── first
//     └── second
struct Tree
{
    // The root must stay the first member, since the initializers below use it and members are
    // initialized in declaration order. It owns the others through Qt's parent relation, so the
    // raw pointers need no delete and become invalid together with it.
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QLineEdit *edit = new QLineEdit(root.get());
    QWidget *group = new QWidget(root.get());
    QVBoxLayout *layout = new QVBoxLayout(group);
    QCheckBox *first = new QCheckBox(group);
    QCheckBox *second = new QCheckBox(group);

    Tree()
    {
        layout->addWidget(first);
        layout->addWidget(second);
    }
    // The order is the expected depth-first result: a widget comes before its children, and
    // siblings follow in order of creation.
    QList<QWidget *> all() const { return {root.get(), edit, group, first, second}; }
};

} // namespace

class tst_RecursiveWidgetSignalBlocker : public QObject
{
    Q_OBJECT

private slots:
    void listsWidgetThenDescendantsDepthFirst();
    void blocksTreeAndRestoresFormerStates();
    void nestedBlockers();
    void widgetDeletedInsideScope();
    void nullWidget();
};

void tst_RecursiveWidgetSignalBlocker::listsWidgetThenDescendantsDepthFirst()
{
    Tree t;
    // The layout is a child object of the group too, so the listing has to filter by widget type
    // and not take over all children.
    QCOMPARE(listChildWidgetsRecursive(t.root.get()), t.all());
    QCOMPARE(listChildWidgetsRecursive(t.group), (QList<QWidget *>{t.group, t.first, t.second}));
    QCOMPARE(listChildWidgetsRecursive(t.second), QList<QWidget *>{t.second});
}

void tst_RecursiveWidgetSignalBlocker::blocksTreeAndRestoresFormerStates()
{
    Tree t;
    // One widget is blocked beforehand, to tell restoring the former state from plain unblocking.
    t.second->blockSignals(true);
    QSignalSpy firstToggled(t.first, &QCheckBox::toggled);
    QSignalSpy editChanged(t.edit, &QLineEdit::textChanged);
    QSignalSpy rootTitle(t.root.get(), &QWidget::windowTitleChanged);
    {
        RecursiveWidgetSignalBlocker blocker(t.root.get());
        for (QWidget *w : t.all())
            QVERIFY2(w->signalsBlocked(), qPrintable(w->metaObject()->className()));
        t.first->setChecked(true);
        t.edit->setText(QStringLiteral("refresh"));
        t.root->setWindowTitle(QStringLiteral("refresh"));
    }
    // Blocked signals are dropped, not queued, so the counts stay at zero after the guard has
    // gone.
    QCOMPARE(firstToggled.count(), 0);
    QCOMPARE(editChanged.count(), 0);
    QCOMPARE(rootTitle.count(), 0);

    QVERIFY(!t.root->signalsBlocked());
    QVERIFY(!t.edit->signalsBlocked());
    QVERIFY(!t.group->signalsBlocked());
    QVERIFY(!t.first->signalsBlocked());
    QVERIFY(t.second->signalsBlocked()); // blocked before, stays blocked

    // The changes made under the guard were applied even though no signal was sent, so these calls
    // are real changes again. One signal each also proves that the spies were connected all along.
    t.first->setChecked(false);
    t.edit->setText(QStringLiteral("edit"));
    QCOMPARE(firstToggled.count(), 1);
    QCOMPARE(editChanged.count(), 1);
}

// The inner guard finds its widgets already blocked and must leave them so when it ends. If it
// unblocked them, the group would send signals while the outer guard is still active.
void tst_RecursiveWidgetSignalBlocker::nestedBlockers()
{
    Tree t;
    {
        RecursiveWidgetSignalBlocker outer(t.root.get());
        {
            RecursiveWidgetSignalBlocker inner(t.group);
        }
        for (QWidget *w : t.all())
            QVERIFY(w->signalsBlocked());
    }
    for (QWidget *w : t.all())
        QVERIFY(!w->signalsBlocked());
}

void tst_RecursiveWidgetSignalBlocker::widgetDeletedInsideScope()
{
    // A refresh that rebuilds controls deletes some while the tree is blocked; the blocker must not
    // touch them afterwards, nor a new widget that happens to reuse their memory.
    Tree t;
    QWidget *replacement = nullptr;
    {
        RecursiveWidgetSignalBlocker blocker(t.root.get());
        delete t.first;
        t.first = nullptr;
        replacement = new QCheckBox(t.group);
        // The new widget is blocked by the test, not by the guard. A guard that wrote its
        // remembered unblocked state to a reused address would clear this flag.
        replacement->blockSignals(true);
    }
    QVERIFY(replacement->signalsBlocked());
    QVERIFY(!t.group->signalsBlocked());
    QVERIFY(!t.second->signalsBlocked());
}

void tst_RecursiveWidgetSignalBlocker::nullWidget()
{
    QVERIFY(listChildWidgetsRecursive(nullptr).isEmpty());
    // The guard is also destroyed at the end of the function, so both building and releasing it
    // have to cope with null.
    RecursiveWidgetSignalBlocker blocker(nullptr);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(tst_RecursiveWidgetSignalBlocker)
#include "tst_RecursiveWidgetSignalBlocker.moc"
