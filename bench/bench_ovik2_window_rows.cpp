// qem-ovik2's window with 64 new simulated boards, in the process as the entry function builds it:
// the time from the boards' discovery (made when the core's wiring creates them) to all 64 rows
// shown in the board tree and the status table, and the commits it took.
// Run: build/bench/bench_ovik2_window_rows

#include "BenchFigures.h"
#include "OvikCore.h"
#include "OvikMainWindow.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/models/DeviceStatusTableView.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

// Builds the window first and the core second in one process, then watches both from outside: the
// row counts of the window's two models tell when the boards are shown, the core's state machine
// tells when it is Ready. Settings, options and the global program choice are shared process
// state, so they are set before either object is made. The core's constructor runs inside the
// timed span, the window's does not.
class bench_ovik2_window_rows : public QObject
{
    Q_OBJECT

private slots:
    void discoveryToRows()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.info=false"));
        QTemporaryDir dir;
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        Globals::instance().daqModule = DaqModule::Ovik2Program;
        constexpr int boards = 64;
        FrameworkOptions &options = FrameworkOptions::instance();
        options.simulate = QString::number(boards);
        options.rcPort = 0;
        options.dbPath = dir.filePath(QStringLiteral("db.sqlite"));

        auto window = std::make_unique<OvikMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QElapsedTimer clock;
        clock.start();
        auto core = std::make_unique<OvikCore>(false, 0);
        DeviceStatusTableModel *table = window->getDeviceStatusTableView()->statusModel();
        // Runs the event loop between checks, which come at intervals, so the figure can be late
        // by up to one interval. Both models must hold all 64 rows.
        QTRY_VERIFY_WITH_TIMEOUT(window->deviceChModel->rowCount() == boards && table->rowCount() == boards, 20000);
        const double rowsMs = clock.nsecsElapsed() / 1e6;
        QTRY_COMPARE_WITH_TIMEOUT(core->fsm->getState(), FsmState::Ready, 20000);
        // The key is taken as counted from 0: a configKey of 4 prints 5 commits.
        std::printf("qem-ovik2 window, %d new simulated boards: all rows shown %.1f ms after their discovery (%s), "
                    "Ready after %.1f ms; %d commits up to then\n",
                    boards, rowsMs, bench::goal("all rows shown", rowsMs, bench::Bound::Under, 100, " ms").constData(),
                    clock.nsecsElapsed() / 1e6, int(window->configKey) + 1);
        // Window before core: left to the end of the scope, the core would go first, being
        // declared later.
        window.reset();
        core.reset();
        SimulatedBoardRegistry::instance().clear();
    }
};

QEM_BENCH_MAIN(bench_ovik2_window_rows)
#include "bench_ovik2_window_rows.moc"
