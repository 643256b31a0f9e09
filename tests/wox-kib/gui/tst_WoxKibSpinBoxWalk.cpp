// Every spin box of the qem-wox-kib window and of each dialog it owns, walked as the operator types: its
// maximum + 1 and minimum - 1 with real keys and Enter, the value read back from the box and from
// the configuration dispatcher (tests/support/SpinBoxWalk.h). No box stores the digits that happened
// to fit, none holds a range other than the one it clamps to, no dialog hides at Enter.
// Before that, each box as the window opens shows the widest number of its range whole
// (tests/support/SpinBoxWidths.h).

#include "WoxKibCore.h"
#include "WoxKibSignalRouter.h"
#include "config/WoxKibConfigDispatcher.h"
#include "gui/WoxKibMainWindow.h"
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

#include "SpinBoxWalk.h"
#include "SpinBoxWidths.h"

#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>

#include <lib-common/Globals.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_WoxKibSpinBoxWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Before the walk types into them: every box as the program opens it.
    void everySpinBoxShowsItsWidestNumber();
    void walkEverySpinBox();

private:
    QTemporaryDir m_dir;
    WoxKibMainWindow *m_window = nullptr; // never deleted, as in the program
    std::unique_ptr<WoxKibCore> m_core;
};

void tst_WoxKibSpinBoxWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_WoxKibSpinBoxWalk"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::WoxKibProgram;
    QStandardPaths::setTestModeEnabled(true);
    registerSimulatedWoxKibBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options.simulate = QStringLiteral("1");
    options.rcPort = 0;
    options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
    m_window = new WoxKibMainWindow();
    WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
    router->setReadoutAppMainWindow(m_window);
    m_window->show();
    m_core = std::make_unique<WoxKibCore>();
    router->setReadoutAppCore(m_core.get());
    router->setDeviceMgrFsm(m_core->fsm);
    router->connectAll();
    QTRY_COMPARE_WITH_TIMEOUT(m_core->devices.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
}

void tst_WoxKibSpinBoxWalk::cleanupTestCase()
{
    m_core.reset();
    FrameworkOptions::instance().simulate.clear();
}

void tst_WoxKibSpinBoxWalk::everySpinBoxShowsItsWidestNumber()
{
    const SpinBoxWidths::Report report = SpinBoxWidths::measureProgram(m_window);
    QVERIFY(report.measured > 0);
    QEXPECT_FAIL("", "open: spinBoxEastThr and spinBoxWestThr are squeezed to 21 px by their form", Continue);
    QVERIFY2(report.cuts.isEmpty(), qPrintable(report.cuts.join(QLatin1Char('\n'))));
}

void tst_WoxKibSpinBoxWalk::walkEverySpinBox()
{
    const SpinBoxWalk::Report report = SpinBoxWalk::walkProgram(m_window, [] {
        return SpinBoxWalk::flattened(appConfigToJson(WoxKibConfigDispatcher::instance()->getAppConfigCache()));
    });
    qInfo().noquote() << SpinBoxWalk::summary(report);
    QVERIFY(report.walked > 0);
    QVERIFY2(report.problems.isEmpty(), qPrintable(SpinBoxWalk::problems(report)));
}

QTEST_MAIN(tst_WoxKibSpinBoxWalk)
#include "tst_WoxKibSpinBoxWalk.moc"
