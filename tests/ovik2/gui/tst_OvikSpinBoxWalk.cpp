// Every spin box of the qem-ovik2 window and of each dialog it owns, walked as the operator types: its
// maximum + 1 and minimum - 1 with real keys and Enter, the value read back from the box and from
// the configuration dispatcher (tests/support/SpinBoxWalk.h). No box stores the digits that happened
// to fit, none holds a range other than the one it clamps to, no dialog hides at Enter.
// Before that, each box as the window opens shows the widest number of its range whole
// (tests/support/SpinBoxWidths.h).

#include "OvikCore.h"
#include "OvikMainWindow.h"
#include "config/OvikConfigDispatcher.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>

#include "SpinBoxWalk.h"
#include "SpinBoxWidths.h"

#include <qem-daq/fsm/AdcDeviceMgrFsm.h>

#include <lib-common/Globals.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QStandardPaths>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_OvikSpinBoxWalk : public QObject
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
    std::unique_ptr<OvikMainWindow> m_window;
    std::unique_ptr<OvikCore> m_core;
};

void tst_OvikSpinBoxWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_OvikSpinBoxWalk"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    registerSimulatedOvikBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options = FrameworkOptions();
    options.simulate = QStringLiteral("1");
    options.rcPort = 0;
    options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusMap.size(), 1, 5000);
}

void tst_OvikSpinBoxWalk::cleanupTestCase()
{
    m_window.reset();
    m_core.reset();
    FrameworkOptions::instance().simulate.clear();
}

void tst_OvikSpinBoxWalk::everySpinBoxShowsItsWidestNumber()
{
    const SpinBoxWidths::Report report = SpinBoxWidths::measureProgram(m_window.get());
    QVERIFY(report.measured > 0);
    QVERIFY2(report.cuts.isEmpty(), qPrintable(report.cuts.join(QLatin1Char('\n'))));
}

void tst_OvikSpinBoxWalk::walkEverySpinBox()
{
    const SpinBoxWalk::Report report = SpinBoxWalk::walkProgram(m_window.get(), [] {
        return SpinBoxWalk::flattened(appConfigToJson(OvikConfigDispatcher::instance()->getAppConfigCache()));
    });
    qInfo().noquote() << SpinBoxWalk::summary(report);
    QVERIFY(report.walked > 0);
    QVERIFY2(report.problems.isEmpty(), qPrintable(SpinBoxWalk::problems(report)));
}

QTEST_MAIN(tst_OvikSpinBoxWalk)
#include "tst_OvikSpinBoxWalk.moc"
