// A window that grows to its contents: from its form's size to what its layout asks for, then with
// panels that ask for more as they fill, until the operator sizes it; never beyond the screen.

#include <qem-daq/gui/windows/BaseMainWindow.h>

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

} // namespace

class tst_WindowFit : public QObject
{
    Q_OBJECT

private slots:
    void followsItsContentsUntilSizedOtherwise();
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
    // Never beyond the screen.
    panel->ask(screen * 2);
    QTRY_COMPARE(window.size(), screen);

    // Sized by the operator: it keeps that size, however much a panel asks for.
    window.resize(250, 150);
    QTRY_COMPARE(window.size(), QSize(250, 150));
    panel->ask({400, 300});
    QTest::qWait(50);
    QCOMPARE(window.size(), QSize(250, 150));
}

QTEST_MAIN(tst_WindowFit)
#include "tst_WindowFit.moc"
