// Every spin box of the qem-yit-kib window and of each dialog it owns, walked as the operator types: its
// maximum + 1 and minimum - 1 with real keys and Enter, the value read back from the box and from
// the configuration dispatcher (tests/support/SpinBoxWalk.h). No box stores the digits that happened
// to fit, none holds a range other than the one it clamps to, no dialog hides at Enter.
// Before that, each box as the window opens shows the widest number of its range whole
// (tests/support/SpinBoxWidths.h).

#include "YitKibCore.h"
#include "YitKibSignalRouter.h"
#include "config/KibConfigDispatcher.h"
#include "gui/YitKibMainWindow.h"
#include <qem-daq/sim/SimulatedYitKibBoard.h>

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

class tst_YitKibSpinBoxWalk : public QObject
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
    std::unique_ptr<YitKibMainWindow> m_window;
    std::unique_ptr<YitKibCore> m_core;
};

void tst_YitKibSpinBoxWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_YitKibSpinBoxWalk"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    registerSimulatedYitKibBoards();
    QStandardPaths::setTestModeEnabled(true);
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath(QStringLiteral("config.sqlite"));
    options.rcPort = 0;
    options.simulate = QStringLiteral("1");
    m_window = std::make_unique<YitKibMainWindow>();
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    router.connectTriggerEditors(m_window.get());
    router.setReadoutAppMainWindow(m_window.get());
    m_window->show();
    m_core = std::make_unique<YitKibCore>();
    router.setReadoutAppCore(m_core.get());
    router.setDeviceMgrFsm(m_core->fsm);
    router.connectAll();
    m_core->announceProgram();
    QTRY_COMPARE_WITH_TIMEOUT(m_core->devices.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
}

void tst_YitKibSpinBoxWalk::cleanupTestCase()
{
    m_core.reset();
    m_window.reset();
    FrameworkOptions::instance().simulate.clear();
}

void tst_YitKibSpinBoxWalk::everySpinBoxShowsItsWidestNumber()
{
    const SpinBoxWidths::Report report = SpinBoxWidths::measureProgram(m_window.get());
    QVERIFY(report.measured > 0);
    QVERIFY2(report.cuts.isEmpty(), qPrintable(report.cuts.join(QLatin1Char('\n'))));
}

void tst_YitKibSpinBoxWalk::walkEverySpinBox()
{
    const SpinBoxWalk::Report report = SpinBoxWalk::walkProgram(m_window.get(), [] {
        return SpinBoxWalk::flattened(appConfigToJson(KibConfigDispatcher::instance()->getAppConfigCache()));
    });
    qInfo().noquote() << SpinBoxWalk::summary(report);
    QVERIFY(report.walked > 0);
    QVERIFY2(report.problems.isEmpty(), qPrintable(SpinBoxWalk::problems(report)));
}

QTEST_MAIN(tst_YitKibSpinBoxWalk)
#include "tst_YitKibSpinBoxWalk.moc"
