// The text remote control in its worker thread (ThreadController), over real TCP on loopback.

#include <qem-daq/app/ThreadController.h>
#include <qem-daq/rc/TelnetCommand.h>
#include <qem-daq/rc/TelnetRemoteControl.h>

#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <memory>

// Lets the enum be stored in a QVariant, which the test data columns and QFETCH need. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(TelnetCommand::Kind)

namespace {

// A program's subclass: records the parameters it is given and the thread it is given them in.
class RecordingRemoteControl : public TelnetRemoteControl
{
public:
    using TelnetRemoteControl::TelnetRemoteControl;

    // Runs in the worker thread while the test reads the same fields from its own, hence the
    // mutex.
    void setParam(const QString &key, const QVariant &value) override
    {
        QMutexLocker lock(&mutex);
        params << qMakePair(key, value);
        paramThread = QThread::currentThread();
        // Gives the tests a key that is answered. The pair is stored before the warning goes out,
        // so a client that has read the warning knows the entry is there.
        if (key == QLatin1String("bad"))
            sendWarn(QStringLiteral("Undefined remote param(bad) use one of these: lat"));
    }

    QMutex mutex;
    QList<QPair<QString, QVariant>> params;
    QThread *paramThread = nullptr;
};

// A line client for the test's own thread. Its waits run the event loop, so signals queued from
// the worker to the test are delivered during them too.
class Client
{
public:
    explicit Client(quint16 port)
    {
        // A completed connect only means that the system took the connection; the server may not
        // have handled it yet. Tests that depend on that call served() first.
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }

    void send(const QByteArray &line)
    {
        socket.write(line + "\r\n");
        // Hands the bytes to the system now, without waiting for the event loop to write them.
        socket.flush();
    }

    // The next line without its newline; a null array when none arrives in time.
    QByteArray next(int timeoutMs = 5000)
    {
        // One deadline covers the whole call, since a line may arrive in several pieces and each
        // piece ends one wait.
        QDeadlineTimer deadline(timeoutMs);
        while (!socket.canReadLine() && !deadline.hasExpired()) {
            // After a close nothing more will come, so the wait is cut short. Bytes already
            // buffered are still looked at, because a server may send a warning and close straight
            // after.
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return {};
            QSignalSpy spy(&socket, &QIODevice::readyRead);
            // The deadline can pass between the loop's check and this call; the lower bound of 1
            // ms keeps the wait time positive.
            spy.wait(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        // Trimming removes the CR along with the newline, and also any blanks at either end, so
        // tests can't see those.
        return socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
    }

    bool closedByServer(int timeoutMs = 5000)
    {
        // A disconnect handled during an earlier wait emits no second signal, so the state is
        // checked before waiting for one.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy spy(&socket, &QAbstractSocket::disconnected);
        return spy.wait(timeoutMs) || socket.state() == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket socket;
};

// Whether the port serves the client: a state request gets an answer.
bool served(Client &client)
{
    // The answer also shows that the server has taken this client on, so what the worker reports
    // from now on reaches it.
    client.send("state");
    return !client.next().isNull();
}

} // namespace

// init() and cleanup() run around every test function and every data row, so each starts with a
// fresh server in a fresh thread and no state known.
class tst_TelnetRemoteControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void parseLineWithControlBytes_data();
    void parseLineWithControlBytes();
    void runReport();

    void init();
    void cleanup();
    void listensInWorkerThread();
    void replies_data();
    void replies();
    void setReachesSubclassInWorkerThread();
    void startAndStopAreSignalled();
    void stateIsReported();
    void timedRunReport();
    void baseKnowsNoParameter();
    void secondClientIsRefused();
    void overLongLineCloses_data();
    void overLongLineCloses();
    void controlBytesApplyNothing();
    void stalledClientIsDropped();
    void ownerEndsWorker();

private:
    // Parent of the ThreadController. Destroying it ends the worker, so m_rc must not be used
    // after a reset.
    std::unique_ptr<QObject> m_owner;
    RecordingRemoteControl *m_rc = nullptr;
    QThread *m_workerThread = nullptr;
    quint16 m_port = 0;
};

void tst_TelnetRemoteControl::initTestCase()
{
    // Calls made by method name into another thread are queued with copies of their arguments, and
    // Qt finds the argument type by its registered name.
    qRegisterMetaType<FsmState>("FsmState");
}

void tst_TelnetRemoteControl::parse_data()
{
    using K = TelnetCommand::Kind;
    QTest::addColumn<QString>("line");
    QTest::addColumn<K>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("empty") << "" << K::Empty << "" << "" << "";
    // A line of blanks alone is Empty rather than Invalid, so pressing return in a terminal is no
    // error.
    QTest::newRow("blanks") << " \t \r\n" << K::Empty << "" << "" << "";
    QTest::newRow("set") << "set lat 20" << K::Set << "lat" << "20" << "";
    // Any run of blanks separates words, and blanks at the ends are dropped. The case of key and
    // value is kept.
    QTest::newRow("set, extra blanks") << "  set\tmatchWin   abc \r\n" << K::Set << "matchWin" << "abc" << "";
    // The key was readable, but an invalid command carries neither key nor value, so half a
    // command can't be applied.
    QTest::newRow("set, key only") << "set lat" << K::Invalid << "" << "" << "Usage: set KEY VALUE";
    QTest::newRow("set, three words") << "set lat 1 2" << K::Invalid << "" << "" << "Usage: set KEY VALUE";
    QTest::newRow("start") << "start" << K::Start << "" << "" << "";
    QTest::newRow("stop") << "stop\r" << K::Stop << "" << "" << "";
    QTest::newRow("state") << "state" << K::State << "" << "" << "";
    QTest::newRow("help") << "help" << K::Help << "" << "" << "";
    QTest::newRow("start with argument") << "start now" << K::Invalid << "" << "" << "takes no arguments";
    // Commands are case sensitive, and the error quotes the word as typed.
    QTest::newRow("upper case") << "START" << K::Invalid << "" << "" << "Unknown command (START)";
    QTest::newRow("unknown") << "reboot" << K::Invalid << "" << "" << "Unknown command (reboot)";
}

void tst_TelnetRemoteControl::parse()
{
    QFETCH(QString, line);
    QFETCH(TelnetCommand::Kind, kind);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, errorPart);
    const TelnetCommand command = parseTelnetCommand(line);
    QCOMPARE(command.kind, kind);
    QCOMPARE(command.key, key);
    QCOMPARE(command.value, value);
    // Every string contains the empty string, so rows with an empty errorPart put no condition on
    // the error text.
    QVERIFY2(command.error.contains(errorPart), qPrintable(command.error));
}

void tst_TelnetRemoteControl::parseLineWithControlBytes_data()
{
    using K = TelnetCommand::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<K>("kind");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("plain") << QByteArray("set lat 7") << K::Set << "";
    // Tab and a CR at the very end are the control bytes let through: one is a separator, the
    // other part of the line ending.
    QTest::newRow("tabs and a final CR") << QByteArray("set\tlat\t7\r") << K::Set << "";
    // Bytes from 0x80 up are not control characters here, so UTF-8 text passes.
    QTest::newRow("UTF-8") << QByteArray("set lat \xc3\xa9") << K::Set << "";
    // The length is given because a plain C string would end at the NUL: 1 + 5 = 6 bytes.
    // Positions in the message count from 0.
    QTest::newRow("NUL first") << QByteArray("\0state", 6) << K::Invalid << "Control character 0x00 at byte 0";
    QTest::newRow("NUL after a command") << QByteArray("state\0junk", 10) << K::Invalid << "Control character 0x00 at byte 5";
    // "set lat 7" is 9 bytes, so the NUL is at position 9 and the length is 9 + 1 + 4 = 14. Cut at
    // the NUL, the line would be a valid set command.
    QTest::newRow("NUL inside a value") << QByteArray("set lat 7\0junk", 14) << K::Invalid << "Control character 0x00 at byte 9";
    QTest::newRow("escape sequence") << QByteArray("stop\x1b[A") << K::Invalid << "Control character 0x1b at byte 4";
    // Only a final CR is accepted. Inside the line it could hide a second command, or be taken for
    // a blank between words.
    QTest::newRow("CR inside") << QByteArray("set lat 7\rset lat 8") << K::Invalid << "0x0d at byte 9";
    QTest::newRow("DEL") << QByteArray("start\x7f") << K::Invalid << "0x7f at byte 5";
}

void tst_TelnetRemoteControl::parseLineWithControlBytes()
{
    QFETCH(QByteArray, line);
    QFETCH(TelnetCommand::Kind, kind);
    QFETCH(QString, errorPart);
    const TelnetCommand command = parseTelnetLine(line);
    QCOMPARE(command.kind, kind);
    QVERIFY2(command.error.contains(errorPart), qPrintable(command.error));
    // The caller gets nothing it could apply from a refused line, even where the part before the
    // bad byte was complete.
    if (kind == TelnetCommand::Kind::Invalid) {
        QVERIFY(command.key.isEmpty());
        QVERIFY(command.value.isEmpty());
    }
}

void tst_TelnetRemoteControl::runReport()
{
    TelnetBlockedEvents blocked;
    // Inserted in the reverse of the expected order: the report lists 0xD0 before 0xD6 whichever
    // came first.
    blocked.insert(DeviceIndex(0xD6, 0x2000), 0);
    blocked.insert(DeviceIndex(0xD0, 0x1234), 17);
    const QStringList lines = telnetRunReport(blocked);
    // One line with the number of devices and then one for each, including a device that blocked 0
    // events. An empty map still gives the first line.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QString("finished 2"));
    QCOMPARE(lines.at(1), QString("blocked %1 17").arg(DeviceIndex(0xD0, 0x1234).toString()));
    QCOMPARE(lines.at(2), QString("blocked %1 0").arg(DeviceIndex(0xD6, 0x2000).toString()));
    QCOMPARE(telnetRunReport({}), QStringList{"finished 0"});
}

void tst_TelnetRemoteControl::init()
{
    m_owner = std::make_unique<QObject>();
    // Port 0 lets the system choose a free port, so tests don't collide with other programs. The
    // object has no parent, since Qt can't move an object with a parent to another thread.
    m_rc = new RecordingRemoteControl(0);
    auto *controller = new ThreadController(m_rc, m_owner.get());
    m_workerThread = controller->workerThread();
    // Listening starts in the worker thread some time after the constructor returns; until then
    // the port reads 0.
    QTRY_VERIFY(m_rc->serverPort() != 0);
    m_port = m_rc->serverPort();
}

void tst_TelnetRemoteControl::cleanup()
{
    // After ownerEndsWorker the owner is already gone, and this reset does nothing.
    m_owner.reset();
    m_rc = nullptr;
}

void tst_TelnetRemoteControl::listensInWorkerThread()
{
    QVERIFY(m_workerThread);
    QCOMPARE(m_rc->thread(), m_workerThread);
    QVERIFY(m_workerThread != QThread::currentThread());
    // The server socket is the worker's child, so it lives in the worker's thread too.
    const auto children = m_rc->findChildren<QObject *>();
    // Without this check the loop below would pass on an empty list and prove nothing.
    QVERIFY(!children.isEmpty());
    for (QObject *child : children)
        QCOMPARE(child->thread(), m_workerThread);
}

void tst_TelnetRemoteControl::replies_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::newRow("unknown command") << QByteArray("launch")
                                     << QByteArrayList{"warn Unknown command (launch); use one of: set start stop state help"};
    QTest::newRow("bad set") << QByteArray("set lat") << QByteArrayList{"warn Usage: set KEY VALUE"};
    QTest::newRow("state before any") << QByteArray("state") << QByteArrayList{"warn State not known yet"};
    // Built from the same function that supplies the help text, so a changed text needs no change
    // here; the test holds the order and the one reply per line.
    QByteArrayList help;
    for (const QString &text : telnetHelpLines())
        help << text.toUtf8();
    QTest::newRow("help") << QByteArray("help") << help;
}

void tst_TelnetRemoteControl::replies()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, expected);
    Client client(m_port);
    client.send(line);
    for (const QByteArray &text : expected)
        QCOMPARE(client.next(), text);
    // The connection stays.
    client.send("state");
    // This also shows that the command sent no more lines than expected: a surplus one would be
    // read here instead.
    QCOMPARE(client.next(), QByteArray("warn State not known yet"));
}

void tst_TelnetRemoteControl::setReachesSubclassInWorkerThread()
{
    Client client(m_port);
    client.send("set lat 20");
    // A set that succeeds sends no reply, so there is nothing to wait for after the first. Lines
    // are handled in order, and the warning for this second one shows that both have reached
    // setParam.
    client.send("set bad 1");
    QCOMPARE(client.next(), QByteArray("warn Undefined remote param(bad) use one of these: lat"));
    QMutexLocker lock(&m_rc->mutex);
    QCOMPARE(m_rc->params.size(), 2);
    QCOMPARE(m_rc->params.at(0).first, QString("lat"));
    // The value arrives as the text typed; turning it into a number is left to the subclass.
    QCOMPARE(m_rc->params.at(0).second.toString(), QString("20"));
    bool ok = false;
    QCOMPARE(m_rc->params.at(0).second.toInt(&ok), 20);
    QVERIFY(ok);
    QCOMPARE(m_rc->paramThread, m_workerThread);
}

void tst_TelnetRemoteControl::startAndStopAreSignalled()
{
    int starts = 0;
    int stops = 0;
    QThread *signalThread = nullptr;
    // With the test object as context, the signal emitted in the worker is queued to the test's
    // thread. The counters therefore need no lock, but they change only while an event loop runs
    // here.
    connect(m_rc, &TelnetRemoteControl::startRun, this, [&] {
        ++starts;
        signalThread = QThread::currentThread();
    });
    connect(m_rc, &TelnetRemoteControl::stopRun, this, [&] { ++stops; });

    Client client(m_port);
    // No state is known yet, so the request is passed on without a warning.
    client.send("start");
    QTRY_COMPARE(starts, 1);
    QCOMPARE(signalThread, QThread::currentThread());
    client.send("stop");
    QTRY_COMPARE(stops, 1);

    // In a known other state the client is told, and the request still goes to the core.
    QMetaObject::invokeMethod(m_rc, "onFsmStateChange", Q_ARG(FsmState, FsmState::Running));
    // The state change is queued to the worker. Reading its line first makes sure that the next
    // command is judged with Running already known.
    QCOMPARE(client.next(), QByteArray("state Running"));
    client.send("start");
    QCOMPARE(client.next(), QByteArray("warn Application isn't in 'Ready' state (curState='Running')"));
    QTRY_COMPARE(starts, 2);
    // Stopping fits the Running state, so unlike the start above it brings no warning.
    client.send("stop");
    QTRY_COMPARE(stops, 2);
    QVERIFY(!client.socket.canReadLine());
}

void tst_TelnetRemoteControl::stateIsReported()
{
    Client client(m_port);
    // The state changes below are sent only to a client the server already has; without this round
    // trip they could be handled before the connection and their lines be lost. It also reads away
    // the first answer.
    QVERIFY(served(client));
    // Both calls are queued to the same object and so run in this order; neither state may be
    // skipped, even though they follow each other at once.
    QMetaObject::invokeMethod(m_rc, "onFsmStateChange", Q_ARG(FsmState, FsmState::Starting));
    QMetaObject::invokeMethod(m_rc, "onFsmStateChange", Q_ARG(FsmState, FsmState::Running));
    QCOMPARE(client.next(), QByteArray("state Starting"));
    QCOMPARE(client.next(), QByteArray("state Running"));
    client.send("state");
    QCOMPARE(client.next(), QByteArray("state Running"));
}

void tst_TelnetRemoteControl::timedRunReport()
{
    Client client(m_port);
    // The report is not repeated for a client that comes later, so the connection has to be served
    // before the run finishes.
    QVERIFY(served(client));
    TelnetBlockedEvents blocked;
    blocked.insert(DeviceIndex(0xD0, 1), 5);
    blocked.insert(DeviceIndex(0xD0, 2), 0);
    QMetaObject::invokeMethod(m_rc, "timedRunFinished", Q_ARG(TelnetBlockedEvents, blocked));
    for (const QString &text : telnetRunReport(blocked))
        QCOMPARE(client.next(), text.toUtf8());
}

void tst_TelnetRemoteControl::baseKnowsNoParameter()
{
    // Its own owner and port, beside the server from init(). The client below is declared later
    // and so is closed before the owner ends the worker.
    QObject owner;
    auto *base = new TelnetRemoteControl(0);
    new ThreadController(base, &owner);
    QTRY_VERIFY(base->serverPort() != 0);
    Client client(base->serverPort());
    client.send("set lat 20");
    // The base class refuses every key and has no list of valid ones to offer, unlike the warning
    // of the subclass above.
    QCOMPARE(client.next(), QByteArray("warn Undefined remote param(lat)"));
}

void tst_TelnetRemoteControl::secondClientIsRefused()
{
    Client first(m_port);
    // Settles which connection holds the place before the second one is opened.
    QVERIFY(served(first));
    Client second(m_port);
    QCOMPARE(second.next(), QByteArray("warn Another client is connected"));
    QVERIFY(second.closedByServer());
    // Refusing the second client must leave the first connection usable.
    first.send("state");
    QCOMPARE(first.next(), QByteArray("warn State not known yet"));
}

void tst_TelnetRemoteControl::overLongLineCloses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("closed");
    const QByteArray command = "state";
    // Blanks at the end don't change a command, so the padded line still means "state", and its
    // length alone decides what happens.
    const auto padded = [&](int length) { return command + QByteArray(length - command.size(), ' '); };
    // The line ending is not counted: 4096 bytes plus CR and LF are accepted.
    QTest::newRow("at the limit, complete") << padded(TelnetRemoteControl::maxLineLength) + "\r\n" << false;
    // The limit is reached but not passed, so the server has to go on waiting for the line to end.
    QTest::newRow("at the limit, unfinished") << padded(TelnetRemoteControl::maxLineLength) << false;
    // A command that would be run if it were read whole.
    QTest::newRow("one over, complete") << padded(TelnetRemoteControl::maxLineLength + 1) + "\n" << true;
    QTest::newRow("far over, complete") << padded(3 * TelnetRemoteControl::maxLineLength) + "\n" << true;
    // Too many bytes close the connection even before any newline, so a client can't make the
    // buffer grow without end.
    QTest::newRow("far over, unfinished") << QByteArray(TelnetRemoteControl::maxLineLength + 10, 'x') << true;
}

void tst_TelnetRemoteControl::overLongLineCloses()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, closed);
    Client client(m_port);
    QVERIFY(served(client));
    client.socket.write(data);
    client.socket.flush();
    if (!closed) {
        if (!data.endsWith('\n')) {
            // Here the time running out is the expected result: the connection is still open after
            // 300 ms.
            QVERIFY(!client.closedByServer(300));
            // An empty send adds just CR and LF, which completes the 4096 byte line already sent.
            client.send(QByteArray());
        }
        QCOMPARE(client.next(), QByteArray("warn State not known yet"));
        return;
    }
    // The first and only reply is the warning: the line is not run.
    QCOMPARE(client.next(), QByteArray("warn Line longer than 4096 bytes; closing"));
    QVERIFY(client.closedByServer());
    // Checked after the close, when no more bytes can arrive, so an answer to the command would be
    // found here.
    QVERIFY(client.socket.readAll().isEmpty());

    // The port serves the next client.
    Client next(m_port);
    next.send("state");
    QCOMPARE(next.next(), QByteArray("warn State not known yet"));
}

void tst_TelnetRemoteControl::controlBytesApplyNothing()
{
    int starts = 0;
    // A start signal would be queued before the worker answers the line, and client.next() runs
    // the event loop that delivers it, so the count at the end can be relied on.
    connect(m_rc, &TelnetRemoteControl::startRun, this, [&] { ++starts; });
    Client client(m_port);
    client.send(QByteArray("set lat 7\0junk", 14));
    QCOMPARE(client.next(), QByteArray("warn Control character 0x00 at byte 9; line ignored"));
    // Here the valid command stands after the NUL, so skipping the bad byte would start a run.
    client.send(QByteArray("\0start", 6));
    QCOMPARE(client.next(), QByteArray("warn Control character 0x00 at byte 0; line ignored"));
    client.send(QByteArray("state\0junk", 10));
    QCOMPARE(client.next(), QByteArray("warn Control character 0x00 at byte 5; line ignored"));
    // A good line afterwards is served; nothing above reached the program.
    client.send("state");
    QCOMPARE(client.next(), QByteArray("warn State not known yet"));
    QMutexLocker lock(&m_rc->mutex);
    QVERIFY(m_rc->params.isEmpty());
    QCOMPARE(starts, 0);
}

void tst_TelnetRemoteControl::stalledClientIsDropped()
{
    // Limits are the object's before it reaches its thread: a port of its own here.
    QObject owner;
    auto *rc = new RecordingRemoteControl(0);
    // Only the time limit is shortened, so the test needn't wait long; the line limit is set to
    // the usual one.
    LineConnection::Limits limits;
    limits.maxLineLength = TelnetRemoteControl::maxLineLength;
    limits.incompleteLineTimeoutMs = 2000;
    rc->setClientLimits(limits);
    // From here on the object belongs to the worker thread, so the limits had to be set above.
    new ThreadController(rc, &owner);
    QTRY_VERIFY(rc->serverPort() != 0);

    Client stalled(rc->serverPort());
    // Written directly, since send() would add the line ending and complete the line.
    stalled.socket.write("set lat");
    stalled.socket.flush();
    Client early(rc->serverPort());
    // An unfinished line holds the only place, so without the time limit one stalled client would
    // keep all others out.
    QCOMPARE(early.next(), QByteArray("warn Another client is connected"));
    // The wait has to be well above the 2000 ms limit, since the warning comes only when that has
    // run out.
    QCOMPARE(stalled.next(10000), QByteArray("warn Line incomplete for 2000 ms; closing"));
    QVERIFY(stalled.closedByServer());
    QMutexLocker lock(&rc->mutex);
    QVERIFY(rc->params.isEmpty());
    // Released early so that the worker isn't blocked on the mutex while the test goes on talking
    // to it.
    lock.unlock();

    Client next(rc->serverPort());
    next.send("state");
    QCOMPARE(next.next(), QByteArray("warn State not known yet"));
    // Silent between lines for longer than that: still served.
    QVERIFY(!next.closedByServer(2500));
    next.send("state");
    QCOMPARE(next.next(), QByteArray("warn State not known yet"));
}

void tst_TelnetRemoteControl::ownerEndsWorker()
{
    // QPointer turns null when the object is destroyed, so the end of the worker can be watched
    // without touching a dangling pointer.
    QPointer<QObject> worker = m_rc;
    const quint16 port = m_port;
    m_owner.reset();
    m_rc = nullptr;
    // Polled, so the test holds whether the object is gone when the reset returns or a little
    // later.
    QTRY_VERIFY(worker.isNull());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // With the server gone nothing listens on the old port, so the connect must fail.
    QVERIFY(!socket.waitForConnected(2000));
}

// No widgets are used, so the tests run on a QCoreApplication and need no display; its event loop
// serves the sockets and queued signals.
QTEST_GUILESS_MAIN(tst_TelnetRemoteControl)
#include "tst_TelnetRemoteControl.moc"
