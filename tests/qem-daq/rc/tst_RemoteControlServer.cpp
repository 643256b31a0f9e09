// The run-control server over real TCP on loopback, with a real socket as the peer.

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunDocument.h>

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "AddressSanitizer.h"
#include "MessageCapture.h"

namespace {

// A run-control peer: a socket that writes lines and reads the server's JSON lines.
class Peer
{
public:
    // Waits up to 5 s for the connection and reports no failure itself; connectPeer() looks at the
    // socket's state afterwards.
    explicit Peer(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }

    // The flush hands the bytes to the kernel at once, without waiting for the event loop, so a
    // test can rely on what went out before its next step, such as a close.
    void send(const QByteArray &data)
    {
        socket.write(data);
        socket.flush();
    }

    // The next line as a JSON object; empty when none arrives in time.
    QJsonObject next(int timeoutMs = 5000)
    {
        // One deadline covers the whole call, however many pieces the line comes in.
        QDeadlineTimer deadline(timeoutMs);
        while (!socket.canReadLine() && !deadline.hasExpired()) {
            // A closed connection with nothing left to read can bring no more lines, so there is
            // no point in waiting out the deadline. Bytes still in the buffer are read first,
            // which lets a farewell line through after the server has closed.
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return {};
            QSignalSpy spy(&socket, &QIODevice::readyRead);
            // The wait runs the event loop in which the server works as well, so the server
            // answers from inside this call. At least 1 ms is asked for, as the deadline may pass
            // between the loop's check and this line.
            spy.wait(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        if (!socket.canReadLine())
            return {};
        // A line that is not a JSON object also gives an empty object, so a caller's comparison of
        // "reply" or "event" fails on it.
        return QJsonDocument::fromJson(socket.readLine()).object();
    }

    // Whether the server closes the connection in time.
    bool closedByServer(int timeoutMs = 5000)
    {
        // If the connection is already down, disconnected() has been emitted and the spy would
        // wait for it in vain.
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy spy(&socket, &QAbstractSocket::disconnected);
        return spy.wait(timeoutMs) || socket.state() == QAbstractSocket::UnconnectedState;
    }

    QTcpSocket socket;
};

// The resident memory of this process, in bytes.
qint64 residentBytes()
{
    // The second field of statm counts resident pages, here turned into bytes at 4096 a page: 1200
    // pages give 4915200 bytes. A file that cannot be read gives -1.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : -1;
}

// The server's side of the connection to its peer.
QTcpSocket *serverSideSocket(const RemoteControlServer &server)
{
    // Finds the connection through the object tree, so it depends on the server having its
    // LineConnection objects as descendants. The pointer belongs to the connection and goes with
    // it.
    const auto connections = server.findChildren<LineConnection *>();
    return connections.isEmpty() ? nullptr : connections.first()->socket();
}

} // namespace

// Each test, and each row of a table, gets a fresh server from init() and talks to it through a
// Peer. Server and peer share one thread, so the server accepts, reads and answers while a test
// waits in an event loop: in Peer::next(), in a spy's wait() or in a QTRY macro. Tests that need
// other limits change them on m_server before their peer connects.
class tst_RemoteControlServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestsAreForwarded_data();
    void requestsAreForwarded();
    void badLineGetsErrorAndConnectionStays_data();
    void badLineGetsErrorAndConnectionStays();
    void linesSplitAndJoinedAcrossReads();
    void eventsArriveAsJsonLines();
    void statusReplyFollowsState();
    void secondPeerIsRefused();
    void overLongLineClosesConnection_data();
    void overLongLineClosesConnection();
    void repeatedKeyLinesCostNoMemory();
    void stalledPeerIsDroppedAndTheNextServed();
    void trickledLineCountsFromItsFirstByte();
    void silentPeerBetweenLinesStays();
    void keepAliveFindsVanishedPeers();
    void peerThatNeverReadsIsDropped();
    void droppedPeerThatTakesNothingIsCutOff();
    void forbiddenRemoteControlRefusesRequests();
    void connectionStatusIsReported();
    void nonLoopbackNeedsAllowList();
    void peerOutsideAllowListIsRefused();
    void peerAllowed_data();
    void peerAllowed();
    void listenFromOptions();
    void lineThatCameWithTheConnectionIsRead();
    void peerThatHangsUpBeforeItsReplyIsForgotten();

private:
    bool connectPeer(Peer &peer);
    // Whether a new peer is taken on and answered.
    bool nextPeerIsServed();

    std::unique_ptr<RemoteControlServer> m_server;
};

void tst_RemoteControlServer::init()
{
    m_server = std::make_unique<RemoteControlServer>();
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The empty list
    // of allowed peers is accepted because the address is loopback.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0, {}));
    QVERIFY(m_server->serverPort() != 0);
}

void tst_RemoteControlServer::cleanup()
{
    // Limits, state or a forbidden flag set by one test end here with the server and do not reach
    // the next test, even after a failed check.
    m_server.reset();
}

bool tst_RemoteControlServer::connectPeer(Peer &peer)
{
    if (peer.socket.state() != QAbstractSocket::ConnectedState)
        return false;
    // The kernel completes a TCP connection before the server has accepted it, so a connected
    // client socket does not yet mean that the server has taken the peer on. Without this wait, an
    // event sent right away could find no peer.
    if (!m_server->status().connected) {
        QSignalSpy spy(m_server.get(), &RemoteControlServer::statusUpdated);
        spy.wait(5000);
    }
    return m_server->status().connected;
}

bool tst_RemoteControlServer::nextPeerIsServed()
{
    Peer next(m_server->serverPort());
    if (!connectPeer(next))
        return false;
    // A connection alone would not prove service, since a refused peer gets connected as well
    // before it is turned away; the status reply does.
    next.send(R"({"cmd":"status"})" "\n");
    return next.next().value("reply") == QLatin1String("status");
}

void tst_RemoteControlServer::requestsAreForwarded_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isStart");
    QTest::addColumn<QString>("runIndex");
    QTest::addColumn<qint64>("runNumber");
    QTest::addColumn<QVariant>("eventNumber");

    QTest::newRow("start") << QByteArray(R"({"cmd":"start","runIndex":"run-A","runNumber":17,"startEvNum":1000})")
                           << true << "run-A" << qint64(17) << QVariant::fromValue<qulonglong>(1000);
    QTest::newRow("start, no event number") << QByteArray(R"({"cmd":"start","runIndex":"run-A","runNumber":18})")
                                            << true << "run-A" << qint64(18) << QVariant();
    QTest::newRow("stop") << QByteArray(R"({"cmd":"stop","runIndex":"run-A","runNumber":17,"stopEvNum":2000})")
                          << false << "run-A" << qint64(17) << QVariant::fromValue<qulonglong>(2000);
    // The CR here and the "\n" that the test adds form a CRLF line end.
    QTest::newRow("stop, CRLF") << QByteArray(R"({"cmd":"stop","runIndex":"run-B","runNumber":3})") + "\r"
                                << false << "run-B" << qint64(3) << QVariant();
}

void tst_RemoteControlServer::requestsAreForwarded()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, isStart);
    QFETCH(QString, runIndex);
    QFETCH(qint64, runNumber);
    QFETCH(QVariant, eventNumber);

    // Both signals are watched, so that a start which also raised a stop would be noticed.
    QSignalSpy starts(m_server.get(), &RemoteControlServer::startRequest);
    QSignalSpy stops(m_server.get(), &RemoteControlServer::stopRequest);
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));
    peer.send(line + "\n");

    const QJsonObject reply = peer.next();
    QCOMPARE(reply.value("reply").toString(), QString(isStart ? "start" : "stop"));
    QCOMPARE(reply.value("run").toObject().value("runIndex").toString(), runIndex);

    QSignalSpy &forwarded = isStart ? starts : stops;
    // There is no wait here: once the peer has read its reply, the request has to be forwarded
    // already.
    QCOMPARE(forwarded.count(), 1);
    QCOMPARE((isStart ? stops : starts).count(), 0);
    const RcRunId runId = forwarded.at(0).at(0).value<RcRunId>();
    QCOMPARE(runId.runIndex, runIndex);
    QCOMPARE(runId.runNumber, runNumber);
    const QVariant number = forwarded.at(0).at(1).value<QVariant>();
    QCOMPARE(number.isValid(), eventNumber.isValid());
    if (eventNumber.isValid())
        QCOMPARE(number.toULongLong(), eventNumber.toULongLong());
}

void tst_RemoteControlServer::badLineGetsErrorAndConnectionStays_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("not json") << QByteArray("hello");
    QTest::newRow("not an object") << QByteArray("[1,2]");
    QTest::newRow("unknown command") << QByteArray(R"({"cmd":"reboot"})");
    QTest::newRow("start without run") << QByteArray(R"({"cmd":"start"})");
    // The bytes 0xFF and 0xFE occur in no UTF-8 text. The length is given with the array, so the
    // four bytes are taken as they are.
    QTest::newRow("binary") << QByteArray("\x01\xff\xfe{", 4);
    // The command is valid and "x" is no key of a request; the repetition alone makes the line an
    // error.
    QTest::newRow("repeated key") << QByteArray(R"({"cmd":"status","x":{"a":0},"x":{}})");
    // Which of the two commands counts would be a matter of the parser's choice, so neither is
    // carried out.
    QTest::newRow("repeated command") << QByteArray(R"({"cmd":"status","cmd":"start","runIndex":"r","runNumber":1})");
    // The length 17 takes in the 16 characters of the JSON text and the NUL; without it the array
    // would end before the NUL and hold a valid request.
    QTest::newRow("NUL byte") << QByteArray("{\"cmd\":\"status\"}\0", 17);
}

void tst_RemoteControlServer::badLineGetsErrorAndConnectionStays()
{
    QFETCH(QByteArray, line);
    QSignalSpy starts(m_server.get(), &RemoteControlServer::startRequest);
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));

    // This also demands the warning: Qt Test fails a test whose expected message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: "));
    peer.send(line + "\n");
    const QJsonObject reply = peer.next();
    QCOMPARE(reply.value("reply").toString(), QString("error"));
    QVERIFY(!reply.value("text").toString().isEmpty());

    peer.send(R"({"cmd":"start","runIndex":"r","runNumber":1})" "\n");
    QCOMPARE(peer.next().value("reply").toString(), QString("start"));
    // One start in all: the valid line gave it, and the bad line before it gave none, not even the
    // row that names a start.
    QCOMPARE(starts.count(), 1);
    QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
}

void tst_RemoteControlServer::linesSplitAndJoinedAcrossReads()
{
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));
    // The first write carries a whole line and the front of a second. The first is answered while
    // the second is still unfinished.
    peer.send(R"({"cmd":"status"})" "\n" R"({"cmd":"sta)");
    QCOMPARE(peer.next().value("reply").toString(), QString("status"));
    // Completes the split line with a CRLF and adds an empty line in the same write.
    peer.send(R"(tus"})" "\r\n\n");
    QCOMPARE(peer.next().value("reply").toString(), QString("status"));
    // The empty line between gets no reply.
    peer.send(R"({"cmd":"status"})" "\n");
    // A reply to the empty line would stand before this one and be read in its place.
    QCOMPARE(peer.next().value("reply").toString(), QString("status"));
    QVERIFY(!peer.socket.canReadLine());
}

void tst_RemoteControlServer::eventsArriveAsJsonLines()
{
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));

    const RcRunId run(QStringLiteral("run-9"), 42);
    const QJsonObject config{{"allowRemoteControl", true}, {"auxValue", 33307}};
    // Four events go out before the peer reads any; they have to arrive in this order, each on its
    // own line.
    m_server->sendRunWarning(run, QStringLiteral("Application isn't in 'Ready' state (curState='Running')"));
    m_server->sendRunError(run, QStringLiteral("board lost"));
    m_server->sendRunDocument(RunDocument(run, ClientIndex(DaqModule::KivraProgram, ProgramIndex()), config));
    m_server->setState(FsmState::Running);

    const QJsonObject warning = peer.next();
    QCOMPARE(warning.value("event").toString(), QString("warning"));
    QCOMPARE(warning.value("text").toString(), QString("Application isn't in 'Ready' state (curState='Running')"));
    QCOMPARE(warning.value("run").toObject().value("runIndex").toString(), QString("run-9"));
    QCOMPARE(warning.value("run").toObject().value("runNumber").toInt(), 42);

    const QJsonObject error = peer.next();
    QCOMPARE(error.value("event").toString(), QString("error"));
    QCOMPARE(error.value("text").toString(), QString("board lost"));

    const QJsonObject document = peer.next();
    QCOMPARE(document.value("event").toString(), QString("runDocument"));
    QCOMPARE(document.value("config").toObject(), config);
    QCOMPARE(document.value("client").toObject().value("programType").toInt(), 1);
    QCOMPARE(document.value("run").toObject().value("runNumber").toInt(), 42);

    const QJsonObject state = peer.next();
    QCOMPARE(state.value("event").toString(), QString("state"));
    QCOMPARE(state.value("state").toString(), QString("Running"));
}

void tst_RemoteControlServer::statusReplyFollowsState()
{
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));
    peer.send(R"({"cmd":"status"})" "\n");
    const QJsonObject before = peer.next();
    QCOMPARE(before.value("reply").toString(), QString("status"));
    // Until the first setState() the state is null, and the key is there all the same.
    QVERIFY(before.value("state").isNull());
    QCOMPARE(before.value("allowed").toBool(), true);

    m_server->setState(FsmState::Ready);
    // A change of state is sent to the peer unasked. That line has to be read first, or it would
    // be taken for the reply to the request below.
    QCOMPARE(peer.next().value("state").toString(), QString("Ready"));
    peer.send(R"({"cmd":"status"})" "\n");
    QCOMPARE(peer.next().value("state").toString(), QString("Ready"));
}

void tst_RemoteControlServer::secondPeerIsRefused()
{
    Peer first(m_server->serverPort());
    QVERIFY(connectPeer(first));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: refused peer .*is connected"));
    Peer second(m_server->serverPort());
    // The refused peer is told why before the connection closes, so the line is read ahead of the
    // check for the close.
    const QJsonObject refusal = second.next();
    QCOMPARE(refusal.value("reply").toString(), QString("error"));
    QCOMPARE(refusal.value("text").toString(), QString("Another peer is connected"));
    QVERIFY(second.closedByServer());

    // The first peer keeps the connection and is still served.
    first.send(R"({"cmd":"status"})" "\n");
    QCOMPARE(first.next().value("reply").toString(), QString("status"));
    // The refused peer is not counted: the number stays at 1 for the one taken on.
    QCOMPARE(m_server->status().connectionCount(), quint32(1));

    // Once it leaves, the next peer is accepted.
    first.socket.disconnectFromHost();
    // The server learns of the disconnect in its event loop. A peer that came earlier would still
    // be refused.
    QTRY_VERIFY(!m_server->status().connected);
    QVERIFY(nextPeerIsServed());
}

void tst_RemoteControlServer::overLongLineClosesConnection_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("newline");
    QTest::addColumn<bool>("closed");
    // The limit counts the text without its line end: this row sends maxLineLength bytes and a
    // newline on top, and is accepted.
    QTest::newRow("at the limit, complete") << RemoteControlServer::maxLineLength << true << false;
    QTest::newRow("at the limit, unfinished") << RemoteControlServer::maxLineLength << false << false;
    QTest::newRow("one over, complete") << RemoteControlServer::maxLineLength + 1 << true << true;
    QTest::newRow("one over, unfinished") << RemoteControlServer::maxLineLength + 1 << false << true;
    QTest::newRow("a megabyte, unfinished") << 1024 * 1024 << false << true;
}

void tst_RemoteControlServer::overLongLineClosesConnection()
{
    QFETCH(int, length);
    QFETCH(bool, newline);
    QFETCH(bool, closed);
    QSignalSpy starts(m_server.get(), &RemoteControlServer::startRequest);
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));

    // A long line that would be a valid start request if it were read whole.
    QByteArray line = R"({"cmd":"start","runIndex":"r","runNumber":1,"pad":")";
    // The 2 makes room for the closing quote and brace. The opening part has 51 characters, so a
    // length of 65536 takes 65483 times 'x'.
    line += QByteArray(length - line.size() - 2, 'x') + "\"}";
    QCOMPARE(line.size(), length);
    if (newline)
        line += '\n';

    if (!closed) {
        peer.send(line);
        if (!newline) {
            // 65536 bytes without a line end may still become a line: the peer stays, and the
            // line end may come with a CR before it.
            QVERIFY(!peer.closedByServer(300));
            QCOMPARE(starts.count(), 0);
            peer.send("\r\n");
        }
        QCOMPARE(peer.next().value("reply").toString(), QString("start"));
        QCOMPARE(starts.count(), 1);
        return;
    }
    peer.send(line);
    // The error line has to reach the peer although the server stops reading in the middle of its
    // line.
    const QJsonObject reply = peer.next();
    QCOMPARE(reply.value("reply").toString(), QString("error"));
    QVERIFY(peer.closedByServer());
    QTRY_VERIFY(!m_server->status().connected);
    // Neither the whole line nor a part of it may come through as a request.
    QCOMPARE(starts.count(), 0);
}

void tst_RemoteControlServer::repeatedKeyLinesCostNoMemory()
{
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));
    // Each line repeats a key whose first value is an object of 24 KB.
    const QByteArray line = R"({"cmd":"status","x":{"a":")" + QByteArray(24 * 1024, 'a') + R"("},"x":{}})" "\n";
    const auto sendAndCount = [&](int lines) {
        int errors = 0;
        for (int i = 0; i < lines; ++i) {
            // Each line waits for its reply before the next goes out, so no queue builds up on
            // either side and growth in memory comes from the handling of the lines.
            peer.send(line);
            const QJsonObject reply = peer.next();
            if (reply.value("reply") == QLatin1String("error")
                && reply.value("text").toString().startsWith(QLatin1String("Malformed request: repeated key \"x\"")))
                ++errors;
        }
        return errors;
    };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: Malformed request: repeated key"));
    QCOMPARE(sendAndCount(1), 1);
    // Measured after a first line, so that buffers and other memory taken once are not counted as
    // growth.
    const qint64 before = residentBytes();
    {
        // The warnings of 10 000 refused lines would swamp the test's output.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        const int errors = sendAndCount(10000);
        // The handler is put back before the comparison, because a failing QCOMPARE returns from
        // the function and would leave the silent handler in place for the tests that follow.
        qInstallMessageHandler(previous);
        QCOMPARE(errors, 10000);
    }
    QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
    const qint64 grown = residentBytes() - before;
#ifdef QEM_ADDRESS_SANITIZER
    // Freed memory sits in the sanitizer's quarantine; LeakSanitizer checks this build at exit.
    Q_UNUSED(grown)
#else
    // Qt's parser kept about 24 KB of every line: 240 MB here.
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 MB").arg(grown / (1024 * 1024))));
#endif
}

void tst_RemoteControlServer::stalledPeerIsDroppedAndTheNextServed()
{
    LineConnection::Limits limits = m_server->peerLimits();
    // Long enough for a second peer to come and be refused while the line is still unfinished,
    // short enough to wait for. The other limits keep their values, as the struct is read from the
    // server first.
    limits.incompleteLineTimeoutMs = 2000;
    m_server->setPeerLimits(limits);

    Peer stalled(m_server->serverPort());
    QVERIFY(connectPeer(stalled));
    stalled.send(R"({"cmd":"sta)");
    // While it holds the port, another peer is refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: refused peer .*is connected"));
    Peer early(m_server->serverPort());
    QCOMPARE(early.next().value("text").toString(), QString("Another peer is connected"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: peer 127.0.0.1: Line incomplete for 2000 ms"));
    // The farewell comes only after the 2000 ms have run out, so this call gets more time than the
    // usual 5 s.
    const QJsonObject farewell = stalled.next(10000);
    QCOMPARE(farewell.value("reply").toString(), QString("error"));
    QCOMPARE(farewell.value("text").toString(), QString("Line incomplete for 2000 ms"));
    QVERIFY(stalled.closedByServer());
    QTRY_VERIFY(!m_server->status().connected);
    QVERIFY(nextPeerIsServed());
}

void tst_RemoteControlServer::trickledLineCountsFromItsFirstByte()
{
    LineConnection::Limits limits = m_server->peerLimits();
    limits.incompleteLineTimeoutMs = 600;
    m_server->setPeerLimits(limits);
    Peer slow(m_server->serverPort());
    QVERIFY(connectPeer(slow));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Line incomplete for 600 ms"));

    // One byte every 100 ms: the line would take 2 s; the peer goes at 600 ms from its first byte.
    const QByteArray line = R"({"cmd":"status","pad":"xx"})";
    QElapsedTimer sending;
    sending.start();
    int sent = 0;
    while (sent < line.size() && slow.socket.state() == QAbstractSocket::ConnectedState) {
        slow.send(line.mid(sent++, 1));
        // The spy sets the pace: it waits 100 ms between two bytes, or returns sooner when the
        // server closes.
        QSignalSpy closed(&slow.socket, &QAbstractSocket::disconnected);
        closed.wait(100);
    }
    QVERIFY(slow.closedByServer());
    // At this pace 600 ms are over after some six or seven of the 27 bytes. If each byte started
    // the time anew, the peer would never pause long enough and all of them would go through.
    QVERIFY2(sent < line.size(), "the whole line went through");
    QVERIFY(!slow.socket.readAll().contains("\"reply\":\"status\""));
}

void tst_RemoteControlServer::silentPeerBetweenLinesStays()
{
    LineConnection::Limits limits = m_server->peerLimits();
    limits.incompleteLineTimeoutMs = 200;
    m_server->setPeerLimits(limits);
    Peer quiet(m_server->serverPort());
    QVERIFY(connectPeer(quiet));
    // Both lines are complete, so nothing is left in the buffer and the time for an incomplete
    // line must not run during the silence that follows.
    quiet.send(R"({"cmd":"status"})" "\n" R"({"cmd":"status"})" "\n");
    QCOMPARE(quiet.next().value("reply").toString(), QString("status"));
    QCOMPARE(quiet.next().value("reply").toString(), QString("status"));
    // Silent for several times the time of an incomplete line.
    QVERIFY(!quiet.closedByServer(1000));
    quiet.send(R"({"cmd":"status"})" "\n");
    QCOMPARE(quiet.next().value("reply").toString(), QString("status"));
}

void tst_RemoteControlServer::keepAliveFindsVanishedPeers()
{
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));
    // Keep-alive is set on the server's own socket and cannot be seen from the peer's side.
    QTcpSocket *socket = serverSideSocket(*m_server);
    QVERIFY(socket);
    QCOMPARE(socket->socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
    const int fd = int(socket->socketDescriptor());
    int idle = 0;
    socklen_t size = sizeof idle;
    // Qt's option says merely on or off; the idle time before the first probe has to be asked from
    // the kernel through the descriptor.
    QCOMPARE(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
    QCOMPARE(idle, LineConnection::keepAliveIdleS);
}

void tst_RemoteControlServer::peerThatNeverReadsIsDropped()
{
    LineConnection::Limits limits = m_server->peerLimits();
    limits.maxQueuedBytes = 2 * 1024 * 1024;
    m_server->setPeerLimits(limits);
    Peer deaf(m_server->serverPort());
    // With its buffer full, the socket stops taking data from the kernel, the TCP window closes,
    // and what follows piles up on the server's side.
    deaf.socket.setReadBufferSize(64 * 1024); // takes no more than that from the kernel
    QVERIFY(connectPeer(deaf));
    // Run documents of 256 KB, more than the kernel's buffers and the cap hold together.
    QJsonObject config{{"pad", QString(256 * 1024, QLatin1Char('x'))}};
    const RunDocument document(RcRunId(QStringLiteral("r"), 1), ClientIndex(DaqModule::KivraProgram, ProgramIndex()), config);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: peer 127.0.0.1: More than 2097152 bytes queued"));
    int sent = 0;
    // The bound ends the loop if the server never drops the peer: 400 documents of 256 KB are
    // about 100 MB, some fifty times the cap of 2 MB.
    while (m_server->status().connected && sent < 400) {
        m_server->sendRunDocument(document);
        ++sent;
        // Lets the server's socket write what the kernel still takes, so that the queue grows
        // because the peer does not read, not because the loop never ran.
        QCoreApplication::processEvents();
    }
    QVERIFY2(!m_server->status().connected, qPrintable(QStringLiteral("still connected after %1 documents").arg(sent)));
    // Once it reads again, it finds the connection closed.
    deaf.socket.setReadBufferSize(0);
    QVERIFY(deaf.closedByServer(10000));

    QVERIFY(nextPeerIsServed());
}

void tst_RemoteControlServer::droppedPeerThatTakesNothingIsCutOff()
{
    LineConnection::Limits limits = m_server->peerLimits();
    limits.incompleteLineTimeoutMs = 300;
    m_server->setPeerLimits(limits);
    // A peer on a plain socket with a small receive buffer that it never reads.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    // Closes the descriptor on each way out, as a failed check returns early. Until then the peer
    // holds on to its socket, which the test depends on.
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // Set before connect(), so that the window offered to the server is small from the start.
    const int receiveBuffer = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_server->serverPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This blocking call returns although the server in the same thread has not run yet: the
    // kernel completes the connection for a listening socket. The server accepts it in the event
    // loop of the next check.
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    QTRY_VERIFY(m_server->status().connected);
    QTcpSocket *socket = serverSideSocket(*m_server);
    QVERIFY(socket);
    // The kernel's buffer on the program's side stays small too (no growing with the traffic).
    const int sendBuffer = 4096;
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);

    // Lines until the kernel's buffers are full and some 16 KB wait in the program.
    const RcRunId run(QStringLiteral("r"), 1);
    // bytesToWrite() counts what waits in the program after the kernel has stopped taking more.
    // The bound of 100000 lines ends the loop if that never happens.
    for (int i = 0; i < 100000 && socket->bytesToWrite() < 16 * 1024; ++i) {
        m_server->sendRunWarning(run, QString(500, QLatin1Char('w')));
        QCoreApplication::processEvents();
    }
    QVERIFY(socket->bytesToWrite() >= 16 * 1024);
    // The case needs a queue that is neither empty nor at closingQueueLimit, so both ends are
    // checked before the peer is dropped.
    QVERIFY(socket->bytesToWrite() < LineConnection::closingQueueLimit);

    // Dropped for an unfinished line: the error line waits behind the rest, which it never takes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Line incomplete for 300 ms"));
    // Six bytes without a line end start the time for an incomplete line. MSG_NOSIGNAL turns a
    // lost connection into an error result, where a SIGPIPE would end the whole test program.
    QCOMPARE(::send(fd, "{\"cmd\"", 6, MSG_NOSIGNAL), ssize_t(6));
    QTRY_VERIFY(!m_server->status().connected);
    // Dropped and gone are two steps: the status already shows no peer, while the connection
    // object lives on to deliver its last lines, for closingTimeoutMs at most.
    QCOMPARE(m_server->findChildren<LineConnection *>().size(), 1);
    // It does not keep the connection, and what waits for it, for as long as it holds the socket.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->findChildren<LineConnection *>().isEmpty(),
                             LineConnection::closingTimeoutMs + 5000);
    QVERIFY(nextPeerIsServed());
}

void tst_RemoteControlServer::forbiddenRemoteControlRefusesRequests()
{
    QSignalSpy starts(m_server.get(), &RemoteControlServer::startRequest);
    QSignalSpy stops(m_server.get(), &RemoteControlServer::stopRequest);
    QSignalSpy status(m_server.get(), &RemoteControlServer::statusUpdated);
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));

    m_server->allowRemoteControl(false);
    QVERIFY(!m_server->status().allowed());
    // The peer is still connected, so it is the flag alone that makes isActive() false.
    QVERIFY(!m_server->status().isActive());
    QVERIFY(!status.isEmpty());
    // The change is reported by signal as well, with auxFlag false in the status it carries.
    QVERIFY(!status.last().at(0).value<RemoteControlServerStatus>().auxFlag);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: start refused"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Remote control: stop refused"));
    peer.send(R"({"cmd":"start","runIndex":"r","runNumber":1})" "\n");
    const QJsonObject refusedStart = peer.next();
    QCOMPARE(refusedStart.value("reply").toString(), QString("error"));
    // The refusal names the command, so that the peer can tell which request it belongs to.
    QCOMPARE(refusedStart.value("cmd").toString(), QString("start"));
    peer.send(R"({"cmd":"stop","runIndex":"r","runNumber":1})" "\n");
    QCOMPARE(peer.next().value("reply").toString(), QString("error"));
    QCOMPARE(starts.count(), 0);
    QCOMPARE(stops.count(), 0);

    // Status is still answered, and says so.
    peer.send(R"({"cmd":"status"})" "\n");
    QCOMPARE(peer.next().value("allowed").toBool(), false);

    m_server->allowRemoteControl(true);
    QVERIFY(m_server->status().isActive());
    peer.send(R"({"cmd":"start","runIndex":"r","runNumber":1})" "\n");
    QCOMPARE(peer.next().value("reply").toString(), QString("start"));
    // One start, not two: the request refused earlier is not kept and carried out once remote
    // control is allowed again.
    QCOMPARE(starts.count(), 1);
}

void tst_RemoteControlServer::connectionStatusIsReported()
{
    QSignalSpy status(m_server.get(), &RemoteControlServer::statusUpdated);
    QSignalSpy connection(m_server.get(), &RemoteControlServer::connectionStatusUpdated);
    Peer peer(m_server->serverPort());
    QVERIFY(connectPeer(peer));

    // Taking on one peer gives exactly one of each signal, both with the same status.
    QCOMPARE(status.count(), 1);
    QCOMPARE(connection.count(), 1);
    const auto connected = status.at(0).at(0).value<RemoteControlServerStatus>();
    QCOMPARE(connection.at(0).at(0).value<RemoteControlServerStatus>(), connected);
    QVERIFY(connected.connected);
    QVERIFY(connected.isActive());
    QCOMPARE(connected.hostAddress, QHostAddress(QHostAddress::LocalHost));
    // peerPort() is the port at the peer's end of the connection, serverPort() the one the server
    // listens on.
    QCOMPARE(connected.peerPort(), peer.socket.localPort());
    QCOMPARE(connected.serverPort(), m_server->serverPort());
    QCOMPARE(connected.connectionCount(), quint32(1));

    peer.socket.disconnectFromHost();
    QVERIFY(status.wait(5000));
    const auto lost = status.last().at(0).value<RemoteControlServerStatus>();
    QVERIFY(!lost.connected);
    // After the loss nothing of the old peer stays in the status: the address is null and the port
    // 0.
    QVERIFY(lost.hostAddress.isNull());
    QCOMPARE(lost.peerPort(), quint16(0));
    QCOMPARE(connection.count(), status.count());

    // An unchanged flag reports nothing.
    m_server->allowRemoteControl(true);
    QCOMPARE(connection.count(), status.count());
}

void tst_RemoteControlServer::nonLoopbackNeedsAllowList()
{
    // A server of its own, because m_server already listens on loopback.
    RemoteControlServer server;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("needs a list of allowed peers"));
    QVERIFY(!server.listen(QHostAddress::AnyIPv4, 0, {}));
    QVERIFY(!server.isListening());

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("needs a list of allowed peers"));
    QVERIFY(!server.listen(QHostAddress::Any, 0, {}));

    // With one allowed peer in the list, the address that was refused above is accepted.
    QVERIFY(server.listen(QHostAddress::AnyIPv4, 0, {QHostAddress("192.0.2.1")}));
    QVERIFY(server.isListening());
}

void tst_RemoteControlServer::peerOutsideAllowListIsRefused()
{
    RemoteControlServer server;
    QSignalSpy status(&server, &RemoteControlServer::statusUpdated);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0, {QHostAddress("127.0.0.2")}));
    // Drops whatever listen() reported, so that the check for an empty spy below speaks of the
    // refused peer alone.
    status.clear();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused peer 127.0.0.1 \\(not in the allowed list\\)"));
    Peer outsider(server.serverPort());
    const QJsonObject refusal = outsider.next();
    QCOMPARE(refusal.value("reply").toString(), QString("error"));
    QVERIFY(refusal.value("text").toString().contains("not allowed"));
    QVERIFY(outsider.closedByServer());
    // A peer that is turned away never counts as connected, so no status goes out for it.
    QVERIFY(status.isEmpty());

    // The server is told to listen again while it is listening, and the new list takes the place
    // of the old one. The port is asked for anew afterwards, as port 0 may give a different one.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0, {QHostAddress("127.0.0.1")}));
    Peer member(server.serverPort());
    QTRY_VERIFY(server.status().connected);
}

void tst_RemoteControlServer::peerAllowed_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<bool>("expected");
    // An empty list lets every peer in, which is why listen() insists on a list for addresses
    // beyond loopback.
    QTest::newRow("no list") << "10.1.1.1" << QStringList() << true;
    QTest::newRow("listed") << "10.1.1.1" << QStringList{"10.1.1.2", "10.1.1.1"} << true;
    QTest::newRow("not listed") << "10.1.1.3" << QStringList{"10.1.1.2", "10.1.1.1"} << false;
    // An IPv4 peer can show up in this IPv6 form on a socket that serves both; it has to match its
    // plain IPv4 entry.
    QTest::newRow("v4-mapped peer") << "::ffff:10.1.1.1" << QStringList{"10.1.1.1"} << true;
    QTest::newRow("v6") << "2001:db8::1" << QStringList{"2001:db8::1"} << true;
}

void tst_RemoteControlServer::peerAllowed()
{
    QFETCH(QString, peer);
    QFETCH(QStringList, allowed);
    QFETCH(bool, expected);
    QList<QHostAddress> list;
    for (const QString &a : allowed)
        list << QHostAddress(a);
    QCOMPARE(RemoteControlServer::peerAllowed(QHostAddress(peer), list), expected);
}

void tst_RemoteControlServer::listenFromOptions()
{
    FrameworkOptions &options = FrameworkOptions::instance();
    // Options and module are shared by the whole process. The members copy both when the object is
    // made, before the first change, and the destructor puts them back on each way out, including
    // a failed check or QSKIP.
    struct Restore
    {
        FrameworkOptions options = FrameworkOptions::instance();
        DaqModule module = Globals::instance().daqModule;
        ~Restore()
        {
            FrameworkOptions::instance() = options;
            Globals::instance().daqModule = module;
        }
    } restore;

    // Given port.
    options.rcPort = 0;
    RemoteControlServer given;
    QVERIFY(given.listen());
    QCOMPARE(given.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(given.serverPort() != 0);

    // Default port: 33000 + program kind.
    options.rcPort.reset();
    // This module has the number 29, which makes the default port 33000 + 29 = 33029.
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    RemoteControlServer defaulted;
    // A fixed port may be taken by another program, which says nothing about the server. The skip
    // leaves out the rest of this test as well.
    if (!defaulted.listen())
        QSKIP("port 33029 is in use on this machine");
    QCOMPARE(defaulted.serverPort(), quint16(33029));

    // A non-loopback address from the command line without --rc-allow.
    options.rcPort = 0;
    options.rcListen = QHostAddress(QHostAddress::AnyIPv4);
    RemoteControlServer open;
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("needs a list of allowed peers"));
    QVERIFY(!open.listen());
}

void tst_RemoteControlServer::lineThatCameWithTheConnectionIsRead()
{
    // The socket has read the line before the connection takes it over: no readyRead follows.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *socket = server.nextPendingConnection();
    QVERIFY(socket);
    QVERIFY(client.waitForConnected(5000));
    client.write(R"({"cmd":"status"})" "\n");
    QVERIFY(client.waitForBytesWritten(5000));
    // Running the event loop here brings the line into the socket's buffer, and the readyRead for
    // it passes with nobody connected to it.
    QTRY_VERIFY(socket->canReadLine());

    LineConnection connection(socket, LineConnection::Limits());
    QSignalSpy lines(&connection, &LineConnection::lineReceived);
    // The spy is attached after the constructor has returned, so the connection has to deliver the
    // buffered line later, from the event loop. A line emitted inside the constructor would be
    // lost to its users.
    QVERIFY(lines.wait(5000));
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.first().at(0).toByteArray(), QByteArray(R"({"cmd":"status"})"));
}

void tst_RemoteControlServer::peerThatHangsUpBeforeItsReplyIsForgotten()
{
    QSignalSpy starts(m_server.get(), &RemoteControlServer::startRequest);
    {
        Peer peer(m_server->serverPort());
        QVERIFY(connectPeer(peer));
        // send() flushes, so the request is with the kernel before the close in the next line.
        peer.send(R"({"cmd":"start","runIndex":"run-H","runNumber":5})" "\n");
        peer.socket.close(); // gone before anything comes back
    }
    // The request came before the hang-up: it is taken; its run's later lines find no peer.
    QTRY_COMPARE(starts.count(), 1);
    QTRY_VERIFY(!m_server->status().connected);
    // Installed after the request has been handled, so that the messages looked at come from the
    // late warning.
    MessageCapture capture;
    // With no peer to send to, the event is not dropped in silence: its text goes to the log.
    m_server->sendRunWarning(starts.first().at(0).value<RcRunId>(), QStringLiteral("late warning"));
    QVERIFY2(capture.contains(QStringLiteral("Remote control: no peer for")) && capture.contains(QStringLiteral("late warning")),
             qPrintable(capture.messages().join('\n')));
    QVERIFY(nextPeerIsServed());
}

// Gives the tests a QCoreApplication, whose event loop the sockets need, without asking for a
// display.
QTEST_GUILESS_MAIN(tst_RemoteControlServer)
#include "tst_RemoteControlServer.moc"
