// Editors a view keeps open, each on its own row: opened after the view measured its rows, and then
// as the rows change (data, a taller row), scroll and resize.

#include "EditorRows.h"

#include <qem-daq/gui/models/PersistentEditors.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QtTest>

namespace {

// Spin boxes taller than the text rows they sit in, as the programs' editors are.
class TallSpinBoxDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QSpinBox(parent);
        box->setRange(0, 1000);
        box->setMinimumHeight(box->fontMetrics().height() * 2);
        return box;
    }
};

// Two boards of twelve inputs, a name and a value per row; more rows than the view shows.
struct Fixture
{
    QStandardItemModel model;
    QTreeView view;
    TallSpinBoxDelegate delegate;

    Fixture()
    {
        for (int board = 0; board < 2; ++board) {
            auto *boardItem = new QStandardItem(QStringLiteral("Board %1").arg(board));
            for (int input = 0; input < 12; ++input)
                boardItem->appendRow({new QStandardItem(QStringLiteral("Input %1").arg(input)), new QStandardItem(QStringLiteral("7"))});
            model.appendRow({boardItem, new QStandardItem(QStringLiteral("1"))});
        }
        view.setModel(&model);
        view.setItemDelegateForColumn(1, &delegate);
        view.expandAll();
        view.resize(300, 400);
        view.show();
    }
    QModelIndexList valueCells() const
    {
        QModelIndexList cells;
        for (int board = 0; board < model.rowCount(); ++board) {
            cells << model.index(board, 1);
            for (int input = 0; input < model.rowCount(model.index(board, 0)); ++input)
                cells << model.index(input, 1, model.index(board, 0));
        }
        return cells;
    }
};

} // namespace

class tst_PersistentEditors : public QObject
{
    Q_OBJECT

private slots:
    void editorsStayOnTheirRows_data();
    void editorsStayOnTheirRows();
    void openedOnceWithoutSelection();
    void laidOutWithoutBeingAsked();
};

void tst_PersistentEditors::editorsStayOnTheirRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("opened after the rows were measured") << QString();
    QTest::newRow("data changed") << QStringLiteral("data");
    QTest::newRow("a row grows") << QStringLiteral("grow");
    QTest::newRow("scrolled") << QStringLiteral("scroll");
    QTest::newRow("resized") << QStringLiteral("resize");
}

void tst_PersistentEditors::editorsStayOnTheirRows()
{
    QFETCH(QString, change);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    for (const QModelIndex &cell : f.valueCells())
        PersistentEditors::open(&f.view, cell);
    PersistentEditors::layOutRows(&f.view);
    QVERIFY(PersistentEditors::keepsInRows(&f.view));
    QCOMPARE(EditorRows::problems(&f.view, 5), QStringList());

    // Every value row of the first board announces new data, as a status update does.
    const QModelIndex board = f.model.index(0, 0);
    if (change == QLatin1String("data"))
        emit f.model.dataChanged(f.model.index(0, 0, board), f.model.index(11, 1, board));
    else if (change == QLatin1String("grow"))
        f.model.itemFromIndex(f.model.index(1, 0, board))->setSizeHint(QSize(40, 3 * f.view.fontMetrics().height()));
    else if (change == QLatin1String("scroll"))
        f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum() / 2);
    else if (change == QLatin1String("resize"))
        f.view.resize(260, 250);
    QTRY_COMPARE(EditorRows::problems(&f.view, 5), QStringList());
}

void tst_PersistentEditors::openedOnceWithoutSelection()
{
    Fixture f;
    const QModelIndexList cells = f.valueCells();
    for (const QModelIndex &cell : cells)
        PersistentEditors::open(&f.view, cell);
    QWidget *first = f.view.indexWidget(cells.first());
    QVERIFY(first);
    for (const QModelIndex &cell : cells) {
        QVERIFY(f.view.isPersistentEditorOpen(cell));
        QVERIFY(!f.view.indexWidget(cell)->findChild<QLineEdit *>()->hasSelectedText());
    }
    // Opening again keeps the open editor.
    PersistentEditors::open(&f.view, cells.first());
    QCOMPARE(f.view.indexWidget(cells.first()), first);
}

// A view that does not ask has its rows laid out with the editors on the next pass of the event loop.
void tst_PersistentEditors::laidOutWithoutBeingAsked()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    for (const QModelIndex &cell : f.valueCells())
        PersistentEditors::open(&f.view, cell);
    emit f.model.dataChanged(f.model.index(0, 0, f.model.index(0, 0)), f.model.index(11, 1, f.model.index(0, 0)));
    QTRY_COMPARE(EditorRows::problems(&f.view, 5), QStringList());
}

QTEST_MAIN(tst_PersistentEditors)
#include "tst_PersistentEditors.moc"
