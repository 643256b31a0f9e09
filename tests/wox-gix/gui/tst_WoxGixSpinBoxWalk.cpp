// Every spin box of the qem-wox-gix window and of each dialog it owns, walked as the operator types: its
// maximum + 1 and minimum - 1 with real keys and Enter, the value read back from the box and from
// the configuration dispatcher (tests/support/SpinBoxWalk.h). No box stores the digits that happened
// to fit, none holds a range other than the one it clamps to, no dialog hides at Enter.
// Before that, each box as the window opens shows the widest number of its range whole
// (tests/support/SpinBoxWidths.h).

#include "WoxGixCore.h"
#include "WoxGixSignalRouter.h"
#include "config/WoxGixConfigDispatcher.h"
#include "gui/WoxGixMainWindow.h"
#include <qem-daq/sim/SimulatedGixBoard.h>

#include "SpinBoxWalk.h"
#include "SpinBoxWidths.h"

#include <qem-daq/fsm/DeviceMgrFsm.h>

#include <lib-common/Globals.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_WoxGixSpinBoxWalk : public QObject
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
    WoxGixMainWindow *m_window = nullptr;
    std::unique_ptr<WoxGixCore> m_core;
};

void tst_WoxGixSpinBoxWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_WoxGixSpinBoxWalk"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::WoxGixProgram;
    registerSimulatedGixBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath(QStringLiteral("config.sqlite"));
    options.rcPort = 0;
    options.simulate = QStringLiteral("1");
    m_window = new WoxGixMainWindow();
    WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
    router->setReadoutAppMainWindow(m_window);
    m_window->show();
    m_core = std::make_unique<WoxGixCore>();
    router->setReadoutAppCore(m_core.get());
    router->setDeviceMgrFsm(m_core->fsm);
    router->connectAll();
    QTRY_COMPARE_WITH_TIMEOUT(m_core->devices.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
}

void tst_WoxGixSpinBoxWalk::cleanupTestCase()
{
    m_core.reset();
    delete m_window;
    FrameworkOptions::instance().simulate.clear();
}

void tst_WoxGixSpinBoxWalk::everySpinBoxShowsItsWidestNumber()
{
    const SpinBoxWidths::Report report = SpinBoxWidths::measureProgram(m_window);
    QVERIFY(report.measured > 0);
    QVERIFY2(report.cuts.isEmpty(), qPrintable(report.cuts.join(QLatin1Char('\n'))));
}

void tst_WoxGixSpinBoxWalk::walkEverySpinBox()
{
    const SpinBoxWalk::Report report = SpinBoxWalk::walkProgram(m_window, [] {
        return SpinBoxWalk::flattened(appConfigToJson(WoxGixConfigDispatcher::instance()->getAppConfigCache()));
    });
    qInfo().noquote() << SpinBoxWalk::summary(report);
    QVERIFY(report.walked > 0);
    QVERIFY2(report.problems.isEmpty(), qPrintable(SpinBoxWalk::problems(report)));
}

QTEST_MAIN(tst_WoxGixSpinBoxWalk)
#include "tst_WoxGixSpinBoxWalk.moc"
