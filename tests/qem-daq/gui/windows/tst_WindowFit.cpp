// A window that grows to its contents: from its form's size to what its layout asks for, then with
// panels that ask for more as they fill, until the operator sizes it; never beyond the screen.

#include <qem-daq/gui/windows/BaseMainWindow.h>
#include <qem-daq/gui/windows/ContentScrollArea.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/models/DeviceStatusTableView.h>
#include <qem-daq/gui/common/ScreenFit.h>
#include <qem-daq/gui/common/widthForAllColumns.h>

#include "Desktop.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QMenu>
#include <QScreen>
#include <QtTest>

namespace {

// A panel that asks for more room as it fills.
class Panel : public QWidget
{
public:
    QSize sizeHint() const override { return m_hint; }
    void ask(const QSize &hint)
    {
        m_hint = hint;
        updateGeometry();
    }

private:
    QSize m_hint{60, 40};
};

// Counts the layout requests a window takes: it follows its panels' hints on each.
class LayoutRequests : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++seen;
        return false;
    }
};

} // namespace

class tst_WindowFit : public QObject
{
    Q_OBJECT

private slots:
    void followsItsContentsUntilSizedOtherwise();
    void frameIsBroughtInsideTheScreen_data();
    void frameIsBroughtInsideTheScreen();
    void contentsLargerThanTheScreenScroll();
    void tooWideViewScrollsItselfInAWindowThatFits();
    void dialogOpensInsideTheScreen();
    void configureMenuShownOnlyWithAnAction();
    void spareWidthGoesToAFilledColumn();
    // On a desktop with a window manager.
    void desktopFrameInsideTheScreen_data();
    void desktopFrameInsideTheScreen();
    void desktopDialogReopensWhereItWasClosed();
};

void tst_WindowFit::followsItsContentsUntilSizedOtherwise()
{
    BaseMainWindow window;
    auto *panel = new Panel;
    window.setCentralWidget(panel);
    window.resize(100, 80);
    panel->ask({150, 90});
    window.growToContents();
    QCOMPARE(window.size(), window.sizeHint());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize screen = window.screen()->availableGeometry().size();

    panel->ask({300, 200});
    QTRY_COMPARE(window.size(), window.sizeHint().boundedTo(screen));
    // Never beyond the screen, frame included.
    panel->ask(screen * 2);
    QTRY_COMPARE(window.frameGeometry().size(), screen);

    // Sized by the operator: it keeps that size, however much a panel asks for.
    window.resize(250, 150);
    QTRY_COMPARE(window.size(), QSize(250, 150));
    LayoutRequests requests;
    window.installEventFilter(&requests);
    panel->ask({400, 300});
    QTRY_VERIFY(requests.seen > 0); // the window has taken the panel's new hint
    QCOMPARE(window.size(), QSize(250, 150));
}

void tst_WindowFit::frameIsBroughtInsideTheScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("inside") << QRect(10, 20, 800, 600) << QRect(10, 20, 800, 600);
    QTest::newRow("too tall") << QRect(0, 0, 1549, 1165) << QRect(0, 0, 1366, 768);
    QTest::newRow("off right and bottom") << QRect(1000, 500, 800, 600) << QRect(566, 168, 800, 600);
    QTest::newRow("off left and top") << QRect(-50, -30, 400, 300) << QRect(0, 0, 400, 300);
    QTest::newRow("second screen origin") << QRect(0, 0, 400, 300) << QRect(1366, 0, 400, 300);
}

void tst_WindowFit::frameIsBroughtInsideTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, fitted);
    const bool second = QByteArray(QTest::currentDataTag()) == "second screen origin";
    const QRect screen = second ? QRect(1366, 0, 1920, 1080) : QRect(0, 0, 1366, 768);
    QCOMPARE(ScreenFit::fitFrame(frame, screen), fitted);
}

void tst_WindowFit::contentsLargerThanTheScreenScroll()
{
    BaseMainWindow window;
    auto *panel = new Panel;
    const QSize screen = window.screen()->availableGeometry().size();
    panel->setMinimumSize(screen + QSize(300, 400));
    window.setCentralWidget(panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *area = qobject_cast<ContentScrollArea *>(window.centralWidget());
    QVERIFY(area);
    QCOMPARE(area->widget(), panel);
    QVERIFY(window.width() <= screen.width() && window.height() <= screen.height());
    QVERIFY(window.geometry().intersects(window.screen()->availableGeometry()));
}

// A table that holds all its columns, wider than the screen, beside a panel: the window keeps to the
// screen, its contents do not scroll as a whole, and the table alone scrolls sideways with room for
// its scroll bar under the rows it holds, also as it holds its columns again (a status update).
void tst_WindowFit::tooWideViewScrollsItselfInAWindowThatFits()
{
    BaseMainWindow window;
    auto *contents = new QWidget;
    auto *layout = new QHBoxLayout(contents);
    auto *panel = new Panel;
    panel->setMinimumSize(200, 100);
    auto *table = new QTableView;
    QStandardItemModel model(2, 12);
    table->setModel(&model);
    layout->addWidget(panel);
    layout->addWidget(table);
    window.setCentralWidget(contents);
    const QSize screen = window.screen()->availableGeometry().size();
    const int rowsHeight = table->horizontalHeader()->sizeHint().height() + 2 * table->rowHeight(0);
    holdAllColumns(table, screen.width() + 300, rowsHeight);
    Desktop::WidthWatch widths(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.width() <= screen.width());
    QVERIFY(!qobject_cast<ContentScrollArea *>(window.centralWidget()));
    QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(table->minimumHeight(), rowsHeight + table->horizontalScrollBar()->sizeHint().height());
    const int widest = widths.widest();
    holdAllColumns(table, screen.width() + 320, rowsHeight);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(window.width() <= screen.width());
    QVERIFY2(widths.widest() == widest, qPrintable(QStringLiteral("%1 then %2").arg(widest).arg(widths.widest())));
    QVERIFY(!qobject_cast<ContentScrollArea *>(window.centralWidget()));
}

void tst_WindowFit::dialogOpensInsideTheScreen()
{
    BaseMainWindow window;
    window.setCentralWidget(new Panel);
    auto *dialog = new QDialog(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    dialog->resize(screen.size() + QSize(200, 200));
    dialog->move(screen.topLeft() + QPoint(300, 300));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY2(screen.contains(dialog->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(dialog->x()).arg(dialog->y()).arg(dialog->width()).arg(dialog->height())));
}

void tst_WindowFit::configureMenuShownOnlyWithAnAction()
{
    BaseMainWindow window;
    QMenu tools;
    window.setupMenu(nullptr, nullptr, nullptr, &tools);
    QMenu *configure = window.configureMenu();
    QVERIFY(configure);
    QVERIFY(!configure->menuAction()->isVisible());
    QAction *action = configure->addAction(QStringLiteral("LEMO MUX config..."));
    QVERIFY(configure->menuAction()->isVisible());
    action->setVisible(false); // a module no board has
    QVERIFY(!configure->menuAction()->isVisible());
    action->setVisible(true);
    QVERIFY(configure->menuAction()->isVisible());
    configure->removeAction(action);
    QVERIFY(!configure->menuAction()->isVisible());
}

void tst_WindowFit::spareWidthGoesToAFilledColumn()
{
    DeviceStatusTableView view;
    const DeviceIndex first(0xD3, 0x7001);
    const DeviceIndex second(0xD3, 0x7002);
    DeviceIndexEnabledMap list;
    list.insert(first, DeviceIndexEnabled(first, true));
    list.insert(second, DeviceIndexEnabled(second, true));
    emit view.setDeviceList(list);
    ModularDeviceStatus status;
    status.index = first;
    status.connected = true;
    view.setStatus(status);
    view.resize(1200, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QHeaderView *header = view.horizontalHeader();
    const int run = DeviceStatusTableModel::RunColumn;
    // No board with run statistics: "Run" keeps its header's width, a filled column takes the rest.
    QTRY_COMPARE(header->sectionResizeMode(run), QHeaderView::ResizeToContents);
    QVERIFY(header->sectionSize(run) < header->sectionSize(DeviceStatusTableModel::StateColumn));
    // The table is as tall as its rows, not as the default view.
    QVERIFY(view.sizeHint().height() < 150);

    RunStatistic statistic;
    statistic.state = RunStatistic::RunActive;
    status.runStatistic = statistic;
    view.setStatus(status);
    QTRY_COMPARE(header->sectionResizeMode(run), QHeaderView::Stretch);
}

void tst_WindowFit::desktopFrameInsideTheScreen_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("main window") << false;
    QTest::newRow("dialog") << true;
}

void tst_WindowFit::desktopFrameInsideTheScreen()
{
    QEM_DESKTOP_ONLY();
    QFETCH(bool, dialog);
    BaseMainWindow window;
    window.setCentralWidget(new Panel);
    auto *box = new QDialog(&window);
    QWidget *shown = dialog ? static_cast<QWidget *>(box) : &window;
    const QRect screen = window.screen()->availableGeometry();
    if (dialog)
        QEM_SHOW_FRAMED(&window);
    // As large as the screen, as a form or a stored geometry may ask: the frame must still fit.
    shown->resize(screen.size());
    QEM_SHOW_FRAMED(shown);
    QTRY_VERIFY2(Desktop::fitProblem(shown).isEmpty(), qPrintable(Desktop::fitProblem(shown)));
    // The fit leaves the operator's own size alone afterwards.
    const QSize fitted = shown->size();
    QTest::qWait(50);
    QCOMPARE(shown->size(), fitted);
}

void tst_WindowFit::desktopDialogReopensWhereItWasClosed()
{
    QEM_DESKTOP_ONLY();
    BaseMainWindow window;
    window.setCentralWidget(new Panel);
    auto *dialog = new QDialog(&window);
    dialog->resize(300, 200);
    QEM_SHOW_FRAMED(&window);
    QEM_SHOW_FRAMED(dialog);
    dialog->setGeometry(QRect(dialog->screen()->availableGeometry().topLeft() + QPoint(100, 120), dialog->size()));
    QTest::qWait(200); // the window manager's answer
    const QRect closed = dialog->geometry();
    for (int showing = 0; showing < 3; ++showing) {
        dialog->close();
        QTRY_VERIFY(!dialog->isVisible());
        QEM_SHOW_FRAMED(dialog);
        QTRY_COMPARE(dialog->geometry(), closed);
        QTest::qWait(50);
        QCOMPARE(dialog->geometry(), closed);
    }
}

QTEST_MAIN(tst_WindowFit)
#include "tst_WindowFit.moc"
