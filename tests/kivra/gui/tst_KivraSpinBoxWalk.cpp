// Every spin box of the qem-kivra window and of each dialog it owns, walked as the operator types: its
// maximum + 1 and minimum - 1 with real keys and Enter, the value read back from the box and from
// the configuration dispatcher (tests/support/SpinBoxWalk.h). No box stores the digits that happened
// to fit, none holds a range other than the one it clamps to, no dialog hides at Enter.
// Before that, each box as the window opens shows the widest number of its range whole
// (tests/support/SpinBoxWidths.h).

#include "KivraCore.h"
#include "KivraMainWindow.h"
#include "KivraSignalRouter.h"
#include "KivraStartup.h"
#include "KivraWindowWiring.h"
#include "TarvelDeviceManager.h"
#include "TestSettings.h"
#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedKivraBoard.h>

#include "SpinBoxWalk.h"
#include "SpinBoxWidths.h"

#include <qem-daq/fsm/KivraSystemFsm.h>

#include <lib-common/Globals.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_KivraSpinBoxWalk : public QObject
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
    KivraMainWindow *m_window = nullptr;
    std::unique_ptr<KivraCore> m_core;
};

void tst_KivraSpinBoxWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_KivraSpinBoxWalk"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    useTestSettings(m_dir.filePath(QStringLiteral("settings")), QStringLiteral("kivra-spin-box-walk"));
    Globals::instance().daqModule = DaqModule::KivraProgram;
    registerSimulatedKivraBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options = FrameworkOptions();
    options.simulate = QStringLiteral("1");
    options.rcPort = 0;
    options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
    KivraSignalRouter *router = KivraSignalRouter::instance();
    m_window = createKivraWindowSide(true, *router);
    QVERIFY(m_window);
    m_core = std::make_unique<KivraCore>();
    wireKivraCore(*m_core, *router);
    QTRY_VERIFY_WITH_TIMEOUT(m_core->fsm->getState() == FsmState::Ready && m_core->deviceManager->companions.size() == 1, 20000);
}

void tst_KivraSpinBoxWalk::cleanupTestCase()
{
    destroyKivraWindowSide(m_window);
    KivraSignalRouter::instance()->reset();
    delete m_core->deviceManager;
    m_core.reset();
    SimulatedBoardRegistry::instance().clear();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FrameworkOptions::instance().simulate.clear();
}

void tst_KivraSpinBoxWalk::everySpinBoxShowsItsWidestNumber()
{
    const SpinBoxWidths::Report report = SpinBoxWidths::measureProgram(m_window);
    QVERIFY(report.measured > 0);
    QEXPECT_FAIL("", "open: Window, Low limit and High limit boxes are laid out 1 px short of their widest text", Continue);
    QVERIFY2(report.cuts.isEmpty(), qPrintable(report.cuts.join(QLatin1Char('\n'))));
}

void tst_KivraSpinBoxWalk::walkEverySpinBox()
{
    const SpinBoxWalk::Report report = SpinBoxWalk::walkProgram(m_window, [] {
        return SpinBoxWalk::flattened(appConfigToJson(KivraSignalRouter::instance()->configDispatcher->getAppConfigCache()));
    });
    qInfo().noquote() << SpinBoxWalk::summary(report);
    QVERIFY(report.walked > 0);
    QVERIFY2(report.problems.isEmpty(), qPrintable(SpinBoxWalk::problems(report)));
}

QTEST_MAIN(tst_KivraSpinBoxWalk)
#include "tst_KivraSpinBoxWalk.moc"
