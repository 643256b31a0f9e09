// A quit during a run: the core stops the run through the state machine (Stopping, then Ready)
// and only then finishes the quit; outside a run the quit finishes at once, and a second request
// does not wait. The window asks before it hands a running run's quit to the core.

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/core/QuitRequest.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A core of the framework's own run sequence, Ready with no board.
struct RunningCore
{
    RunningCore()
    {
        fsm = new DravnetDeviceMgrFsm(&core);
        router.configDispatcher = &dispatcher;
        router.setReadoutAppCore(&core);
        router.setDeviceMgrFsm(fsm);
        router.connectAll();
        dispatcher.commitDelivered(BaseDeviceAppConfig());
    }
    ReadoutAppCore core;
    ReadoutAppSignalRouter router;
    ReadoutAppConfigDispatcher dispatcher;
    DravnetDeviceMgrFsm *fsm = nullptr;
};

} // namespace

class tst_QuitDuringRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The window saves its settings when it closes: into this test's own directory.
        QVERIFY(m_settingsDir.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    }

    void init()
    {
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().rcPort = 0;
        m_finished = 0;
        m_stateAtFinish.clear();
    }

    void quitDuringRunStopsItFirst()
    {
        RunningCore c;
        watchFinish(c.fsm);
        QTRY_COMPARE(c.fsm->getState(), FsmState::Ready);
        c.core.frameworkStartRequest(RcRunId(QStringLiteral("r1"), 1));
        QTRY_COMPARE(c.fsm->getState(), FsmState::Running);

        QSignalSpy states(c.fsm, &BaseFsm::stateChanged);
        QuitRequest::instance()->request();
        QCOMPARE(m_finished, 0);
        QTRY_COMPARE(m_finished, 1);
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).at(0).value<FsmState>(), FsmState::Stopping);
        QCOMPARE(states.at(1).at(0).value<FsmState>(), FsmState::Ready);
        QCOMPARE(m_stateAtFinish, QList<FsmState>{FsmState::Ready});
    }

    void quitOutsideARunFinishesAtOnce()
    {
        RunningCore c;
        watchFinish(c.fsm);
        QTRY_COMPARE(c.fsm->getState(), FsmState::Ready);
        QuitRequest::instance()->request();
        QCOMPARE(m_finished, 1);
    }

    void secondRequestDoesNotWait()
    {
        RunningCore c;
        watchFinish(c.fsm);
        QTRY_COMPARE(c.fsm->getState(), FsmState::Ready);
        c.core.frameworkStartRequest(RcRunId(QStringLiteral("r2"), 2));
        QTRY_COMPARE(c.fsm->getState(), FsmState::Running);
        QuitRequest::instance()->request();
        QuitRequest::instance()->request();
        QCOMPARE(m_finished, 1);
    }

    void windowAsksDuringARun_data()
    {
        QTest::addColumn<FsmState>("state");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("finished");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Ready closes") << FsmState::Ready << false << false << 0 << true;
        QTest::newRow("Running, no") << FsmState::Running << false << true << 0 << false;
        QTest::newRow("Running, yes") << FsmState::Running << true << true << 1 << false;
        QTest::newRow("Starting, yes") << FsmState::Starting << true << true << 1 << false;
        QTest::newRow("Stopping waits unasked") << FsmState::Stopping << false << false << 1 << false;
    }

    void windowAsksDuringARun()
    {
        QFETCH(FsmState, state);
        QFETCH(bool, answerYes);
        QFETCH(bool, asked);
        QFETCH(int, finished);
        QFETCH(bool, closed);
        QuitRequest::instance()->setFinishAction([this] { ++m_finished; });
        ReadoutAppMainWindow window;
        window.show();
        window.onFsmStateChange(state);
        bool questionShown = false;
        QObject answering; // without a question the timer must not outlive this row
        QTimer::singleShot(0, &answering, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                questionShown = true;
                box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        });
        // No core takes the request here: it finishes at once when the window hands it on.
        window.close();
        QCOMPARE(questionShown, asked);
        QCOMPARE(m_finished, finished);
        QCOMPARE(window.isVisible(), !closed);
    }

private:
    void watchFinish(BaseFsm *fsm)
    {
        QuitRequest::instance()->setFinishAction([this, fsm] {
            ++m_finished;
            m_stateAtFinish << fsm->getState();
        });
    }

    QTemporaryDir m_settingsDir;
    int m_finished = 0;
    QList<FsmState> m_stateAtFinish;
};

QTEST_MAIN(tst_QuitDuringRun)
#include "tst_QuitDuringRun.moc"
