// A tree narrower than its columns, scrolled sideways to its end: every row it shows still has its
// own name at the left edge, after a scroll down, a wheel over the names, expanding and collapsing
// on either side and a wider first column; the check boxes and editors of the other columns stay the
// view's, and neither a click on a name nor keys from there scroll the columns back.

#include "ShownCell.h"
#include "WheelEvents.h"

#include <qem-daq/gui/models/FrozenColumnTreeView.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

namespace {

enum class Step { None, ScrollDown, WheelOverNames, CollapseInView, ExpandInNames, CollapseAll, ExpandAll, WidenNames, CountersChange };

// Three boards of twelve channels; a spin box open in each channel's "Shaper" makes the channel
// rows taller than the board rows, as in the programs' trees.
struct Fixture
{
    QStandardItemModel model;
    FrozenColumnTreeView view;

    Fixture()
    {
        model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Shaper"), QStringLiteral("Status"),
                                         QStringLiteral("Counter"), QStringLiteral("Rate"), QStringLiteral("Enable")});
        for (int board = 0; board < 3; ++board) {
            QList<QStandardItem *> boardRow{new QStandardItem(QStringLiteral("board %1").arg(board))};
            for (int column = 1; column < model.columnCount(); ++column)
                boardRow << new QStandardItem;
            for (int channel = 0; channel < 12; ++channel) {
                QList<QStandardItem *> row{new QStandardItem(QStringLiteral("%1.%2").arg(board).arg(channel))};
                auto *shaper = new QStandardItem;
                shaper->setData(channel, Qt::EditRole);
                row << shaper;
                for (int column = 2; column < 5; ++column)
                    row << new QStandardItem(QStringLiteral("value %1").arg(channel * column));
                auto *enable = new QStandardItem;
                enable->setCheckable(true);
                enable->setCheckState(Qt::Checked);
                row << enable;
                boardRow.first()->appendRow(row);
            }
            model.appendRow(boardRow);
        }
        view.setModel(&model);
        view.header()->setStretchLastSection(false);
        for (int column = 0; column < model.columnCount(); ++column)
            view.setColumnWidth(column, 110);
        view.resize(300, 280);
        view.show();
        for (int board = 0; board < model.rowCount(); ++board)
            for (int channel = 0; channel < 12; ++channel)
                view.openPersistentEditor(model.index(channel, 1, model.index(board, 0)));
        view.expandAll();
    }

    QTreeView *names() const { return view.frozenColumnView(); }
    QModelIndex board(int row) const { return model.index(row, 0); }

    void scrollToTheEnd()
    {
        QScrollBar *sideways = view.horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
    }

    // Empty when every row the view shows has its own name at the left edge, else the first that has not.
    QString misplacedName()
    {
        const QRect area = view.viewport()->geometry();
        QModelIndex name = view.indexAt(QPoint(area.width() - 2, 1));
        name = name.sibling(name.row(), 0);
        if (!name.isValid())
            return QStringLiteral("no row shown");
        for (; name.isValid(); name = view.indexBelow(name)) {
            const int middle = view.visualRect(name).center().y();
            if (middle >= area.height())
                break;
            const QModelIndex shown = shownCell(&view, QPoint(area.left() + 2, area.top() + middle));
            if (shown != name)
                return QStringLiteral("row %1 shows %2 at the left edge")
                    .arg(name.data().toString(),
                         shown.isValid() ? QStringLiteral("column %1 of row %2")
                                               .arg(shown.column())
                                               .arg(shown.sibling(shown.row(), 0).data().toString())
                                         : QStringLiteral("nothing"));
        }
        return QString();
    }
};

} // namespace

Q_DECLARE_METATYPE(Step)

class tst_FrozenColumnTreeView : public QObject
{
    Q_OBJECT

private slots:
    void namesStayBesideTheirRows_data();
    void namesStayBesideTheirRows();
    void otherColumnsStayTheViews();
};

void tst_FrozenColumnTreeView::namesStayBesideTheirRows_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("scrolled sideways") << Step::None;
    QTest::newRow("scrolled down") << Step::ScrollDown;
    QTest::newRow("wheel over the names") << Step::WheelOverNames;
    QTest::newRow("collapsed in the view") << Step::CollapseInView;
    QTest::newRow("expanded in the names") << Step::ExpandInNames;
    QTest::newRow("collapseAll") << Step::CollapseAll;
    QTest::newRow("expandAll") << Step::ExpandAll;
    QTest::newRow("first column widened") << Step::WidenNames;
    QTest::newRow("counters change") << Step::CountersChange;
}

void tst_FrozenColumnTreeView::namesStayBesideTheirRows()
{
    QFETCH(Step, step);
    Fixture fixture;
    FrozenColumnTreeView &view = fixture.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    fixture.scrollToTheEnd();
    QScrollBar *down = view.verticalScrollBar();
    const int top = down->value();
    switch (step) {
    case Step::None:
        break;
    case Step::ScrollDown:
        down->setValue(down->maximum() / 2);
        break;
    case Step::WheelOverNames:
        turnWheel(fixture.names()->viewport(), -2);
        QVERIFY(down->value() > top);
        break;
    case Step::CollapseInView:
        view.collapse(fixture.board(0));
        QVERIFY(!fixture.names()->isExpanded(fixture.board(0)));
        break;
    case Step::ExpandInNames:
        view.collapse(fixture.board(1));
        fixture.names()->expand(fixture.board(1));
        QVERIFY(view.isExpanded(fixture.board(1)));
        fixture.names()->collapse(fixture.board(0));
        QVERIFY(!view.isExpanded(fixture.board(0)));
        break;
    case Step::CollapseAll:
        view.collapseAll(); // says nothing to the names
        fixture.scrollToTheEnd(); // the tree scrolled its first editors' column into view as they hid
        break;
    case Step::ExpandAll:
        for (int board = 0; board < fixture.model.rowCount(); ++board)
            view.collapse(fixture.board(board));
        view.expandAll(); // says nothing to the names
        fixture.scrollToTheEnd();
        break;
    case Step::WidenNames:
        view.setColumnWidth(0, 160);
        QCOMPARE(fixture.names()->columnWidth(0), 160);
        break;
    case Step::CountersChange:
        // The tree measures a changed row anew from the columns in view, without the editors'.
        for (int channel = 0; channel < 12; ++channel)
            fixture.model.setData(fixture.model.index(channel, 3, fixture.board(0)), channel * 1000);
        break;
    }
    QTRY_COMPARE(fixture.misplacedName(), QString());
    QCOMPARE(view.horizontalScrollBar()->value(), view.horizontalScrollBar()->maximum());
    QCOMPARE(fixture.names()->header()->height(), view.header()->height());
}

void tst_FrozenColumnTreeView::otherColumnsStayTheViews()
{
    Fixture fixture;
    FrozenColumnTreeView &view = fixture.view;
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    fixture.scrollToTheEnd();
    QScrollBar *sideways = view.horizontalScrollBar();

    // The check box of the last column, right of the names, takes a click.
    const QModelIndex enable = fixture.model.index(2, 5, fixture.board(0));
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.rect = view.visualRect(enable);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QPoint box = view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view).center();
    QVERIFY(box.x() > fixture.names()->width());
    QCOMPARE(shownCell(&view, view.viewport()->mapTo(&view, box)), enable);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box);
    QCOMPARE(enable.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A click on a name selects its row and focuses the view; neither it nor a key from there
    // scrolls the columns back.
    const QModelIndex name = fixture.model.index(1, 0, fixture.board(0));
    QTest::mouseClick(fixture.names()->viewport(), Qt::LeftButton, {}, fixture.names()->visualRect(name).center());
    QCOMPARE(view.currentIndex(), name);
    QVERIFY(view.selectionModel()->isRowSelected(1, fixture.board(0)));
    QVERIFY(view.hasFocus());
    QCOMPARE(sideways->value(), sideways->maximum());
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.currentIndex(), fixture.model.index(2, 0, fixture.board(0)));
    QCOMPARE(sideways->value(), sideways->maximum());

    // A cell scrolled to comes out right of the names, its editor in view.
    const QModelIndex shaper = fixture.model.index(3, 1, fixture.board(0));
    view.scrollTo(shaper);
    QVERIFY(view.columnViewportPosition(1) >= fixture.names()->width());
    QWidget *editor = view.indexWidget(shaper);
    QVERIFY(editor);
    QCOMPARE(shownCell(&view, editor->mapTo(&view, editor->rect().center())), shaper);
}

QTEST_MAIN(tst_FrozenColumnTreeView)
#include "tst_FrozenColumnTreeView.moc"
