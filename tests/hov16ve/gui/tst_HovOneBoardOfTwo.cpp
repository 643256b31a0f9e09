// The program keeps one board of two simulated ones: the discovery dialog shows the kept board alone
// enabled, its count says so, the switched-off board stays off over later discovery rounds and
// after the operator ticks it, and the status bar names the board in use.

#include "HovCore.h"
#include "HovSignalRouter.h"
#include "config/HovConfigDispatcher.h"
#include "gui/HovMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/models/DiscoverModel.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the real main window and core against two simulated boards and reads the outcome from what
// the operator would see. initTestCase builds the one window and core that the test slots share
// and waits until discovery, configuration and state machine have settled; cleanupTestCase takes
// them down in reverse order. The helpers reduce a device map, the dialog's labels and the status
// bar to plain values to compare. Slot order matters: Qt Test runs them as declared, and the last
// one moves the program to the other board, so a slot added after it would start from there.
QSet<DeviceIndex> enabledIn(const DeviceIndexEnabledMap &list)
{
    QSet<DeviceIndex> result;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        if (it.value().enabled)
            result.insert(it.key());
    return result;
}

// Finds the count label by its wording, so no object name is needed. Without such a label the
// result is a null string, which fails the caller's comparison.
QString summaryText(const DiscoverDialog *dialog)
{
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text().contains(QStringLiteral(" devices, ")))
            return label->text();
    return QString();
}

// Tool tip and text both count, so a message is found whichever of the two carries it. Hidden
// labels are skipped, and isVisible() is also false while the window itself is hidden, so the
// window must be on show.
QString statusBarText(const QMainWindow *window)
{
    QStringList texts;
    for (const QLabel *label : window->statusBar()->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->toolTip() << label->text();
    return texts.join(QLatin1Char('\n'));
}

// The picture lands beside the test executable. A directory that could not be made shows up as
// false from save().
bool saveShot(QWidget *widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/hov16ve");
    QDir().mkpath(dir);
    return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class tst_HovOneBoardOfTwo : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the settings and the database lie in it.
    QTemporaryDir m_dir;
    std::unique_ptr<HovMainWindow> m_window;
    std::unique_ptr<HovCore> m_core;

    // The board the program keeps: the one enabled in its configuration.
    QSet<DeviceIndex> kept() const { return m_window->config.getDeviceIndexEnabledMap().getEnabled(); }
    DiscoverModel *discovery() const { return m_window->discoverDialog->model(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("tst_HovOneBoardOfTwo"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        Globals::instance().daqModule = DaqModule::Hov16veProgram;
        FrameworkOptions &options = FrameworkOptions::instance();
        options.dbPath = m_dir.filePath(QStringLiteral("config.sqlite"));
        options.rcPort = 0;
        options.simulate = QStringLiteral("2");
        // As the entry function: the window first, then the core.
        m_window = std::make_unique<HovMainWindow>();
        m_window->show();
        m_core = std::make_unique<HovCore>();
        // The waits follow the boards' path: simulated, listed by discovery, cut to one in the
        // configuration, then the state machine ready. The slots dereference the first element of
        // kept(), so they rely on the third wait.
        QTRY_COMPARE_WITH_TIMEOUT(SimulatedBoardRegistry::instance().indexes().size(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(discovery()->rowCount(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(kept().size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Ready, 20000);
    }

    void cleanupTestCase()
    {
        m_core.reset();
        m_window.reset();
        FrameworkOptions::instance().simulate.clear();
    }

    void dialogAndStatusBarShowTheKeptBoard()
    {
        const DeviceIndex board = *kept().cbegin();
        DiscoverDialog *dialog = m_window->discoverDialog;
        QTRY_COMPARE_WITH_TIMEOUT(enabledIn(discovery()->deviceList()), kept(), 5000);
        QTRY_COMPARE(summaryText(dialog), QStringLiteral("2 devices, 2 online, 1 enabled"));
        QTRY_VERIFY(statusBarText(m_window.get())
                        .contains(QStringLiteral("More then one device in Hov16ve config! %1 is used").arg(board.toString())));

        // Later discovery rounds do not enable the other board again.
        QSignalSpy rounds(LldpDiscovery::instance(), &LldpDiscovery::cacheUpdated);
        // Each wait() returns at the next cacheUpdated, so the two calls see two separate rounds.
        QVERIFY(rounds.wait(20000));
        QVERIFY(rounds.wait(20000));
        // Delivers what the second round queued, because the plain comparisons below do not wait.
        QCoreApplication::processEvents();
        QCOMPARE(enabledIn(discovery()->deviceList()), kept());
        QCOMPARE(summaryText(dialog), QStringLiteral("2 devices, 2 online, 1 enabled"));

        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(saveShot(dialog, QStringLiteral("discovery-one-of-two")));
        QVERIFY(saveShot(m_window.get(), QStringLiteral("main-window-one-of-two")));
        dialog->hide();
    }

    void tickingTheOtherBoardKeepsTheFirst()
    {
        const DeviceIndex board = *kept().cbegin();
        DeviceIndex other;
        // With two rows exactly one differs from the kept board. If none did, other would stay
        // default-made and the validity check would stop the test.
        for (int row = 0; row < discovery()->rowCount(); ++row)
            if (discovery()->deviceIndexAt(row) != board)
                other = discovery()->deviceIndexAt(row);
        QVERIFY(other.isValid());
        QVERIFY(m_window->discoverDialog->setDeviceEnabled(other, true));
        QTRY_COMPARE(kept(), QSet<DeviceIndex>{board});
        QTRY_COMPARE(enabledIn(discovery()->deviceList()), QSet<DeviceIndex>{board});
        QTRY_COMPARE(summaryText(m_window->discoverDialog), QStringLiteral("2 devices, 2 online, 1 enabled"));

        // Switching to the other board alone is no cut: the warning goes.
        QVERIFY(m_window->discoverDialog->setDeviceEnabled(board, false));
        // The kept board has to be off by now: ticked while it was still on, the other board was
        // dropped again above.
        QVERIFY(m_window->discoverDialog->setDeviceEnabled(other, true));
        QTRY_COMPARE(kept(), QSet<DeviceIndex>{other});
        QTRY_VERIFY(!statusBarText(m_window.get()).contains(QStringLiteral("More then one device")));
    }
};

QTEST_MAIN(tst_HovOneBoardOfTwo)
#include "tst_HovOneBoardOfTwo.moc"
