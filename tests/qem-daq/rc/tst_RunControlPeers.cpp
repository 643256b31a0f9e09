// Hostile and hasty run-control peers against a whole program (qem-ovik2 without a window), over
// real TCP: peers that flood requests, send an over-long line and then hold their socket without
// reading leave nothing queued behind; a peer that connects just after another closed is never refused;
// a line begun has exactly 10 s to end; run numbers beyond 2^53 travel exactly and in the form the
// peer used, and a stop that names such a run is taken; one written with a fraction or an exponent
// that a double would round is refused; a peer that floods without a line end gets the error line
// before the connection ends.

#include "ProgramProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <memory>
#include <vector>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "AddressSanitizer.h"

namespace {

// A peer on a plain socket, so that it reads exactly when the test says (a Qt socket would read
// whatever arrives into its own buffer).
class Peer
{
public:
    Peer() = default;
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    ~Peer() { close(); }

    // receiveBuffer > 0: the kernel keeps that little for us, so what we do not read stays queued
    // in the program.
    bool connectTo(quint16 port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const timeval timeout{30, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }

    bool send(const QByteArray &data)
    {
        qint64 sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // The next line without its end; empty when none came in time or the connection ended.
    QByteArray nextLine(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const int end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return line;
            }
            if (!readSome(deadline))
                return {};
        }
    }

    // The next line that contains `part`; empty when none came in time.
    QByteArray lineWith(const QByteArray &part, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const QByteArray line = nextLine(int(qMax<qint64>(0, deadline.remainingTime())));
            if (line.isEmpty() || line.contains(part))
                return line;
        }
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int fd() const { return m_fd; }
    // Whether the connection was reset (rather than closed) while reading.
    bool wasReset() const { return m_reset; }

private:
    bool readSome(const QDeadlineTimer &deadline)
    {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime()))) <= 0)
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        m_reset = m_reset || (n < 0 && errno == ECONNRESET);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, int(n));
        return true;
    }

    int m_fd = -1;
    QByteArray m_buffer;
    bool m_reset = false;
};

// The resident memory of a process, in bytes; -1 when it cannot be read.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

const QByteArray statusRequest = R"({"cmd":"status"})" "\n";

} // namespace

class tst_RunControlPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void droppedPeersLeaveNoQueuedOutput();
    void immediateReconnectIsNeverRefused();
    void incompleteLineHasTenSecondsFromItsFirstByte();
    void runNumbersTravelExactly_data();
    void runNumbersTravelExactly();
    void inexactRunNumbersAreRefused();
    void floodWithoutLineEndGetsTheErrorLineFirst_data();
    void floodWithoutLineEndGetsTheErrorLineFirst();

private:
    static bool startProgram(ProgramProcess &program);
};

void tst_RunControlPeers::initTestCase()
{
    QVERIFY(QFile::exists(qEnvironmentVariable("QEM_BIN_DIR") + QStringLiteral("/qem-ovik2")));
}

bool tst_RunControlPeers::startProgram(ProgramProcess &program)
{
    if (!program.start({QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1")}))
        return false;
    return program.waitForLog(QRegularExpression(QStringLiteral("-> Ready"))).hasMatch();
}

void tst_RunControlPeers::droppedPeersLeaveNoQueuedOutput()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    QVERIFY2(startProgram(program), qPrintable(program.log()));
    const qint64 pid = program.process().processId();

    // Each peer asks for 10 MB of status replies, reads none, then sends a line over the limit and
    // holds its socket open: kept, the replies of the dropped peers would grow the program by 50 MB.
    constexpr int rounds = 5;
    constexpr int requests = 200000;
    const QByteArray flood = statusRequest.repeated(requests) + QByteArray(64 * 1024 + 1, 'x');
    const QString dropped = QStringLiteral("Line longer than 65536 bytes; disconnecting");
    std::vector<std::unique_ptr<Peer>> stalled;
    const qint64 before = residentBytes(pid);
    QVERIFY(before > 0);
    for (int round = 0; round < rounds; ++round) {
        stalled.push_back(std::make_unique<Peer>());
        Peer &peer = *stalled.back();
        QVERIFY(peer.connectTo(program.rcPort(), 4096));
        QVERIFY2(peer.send(flood), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY2(QTest::qWaitFor([&] { return program.log().count(dropped) > round; }, 60000),
                 qPrintable(program.log().right(2000)));
    }
    const qint64 grown = residentBytes(pid) - before;
    qInfo().noquote() << QStringLiteral("RSS %1 MB before, grown by %2 MB after %3 dropped peers")
                             .arg(before / (1024 * 1024))
                             .arg(grown / (1024 * 1024))
                             .arg(rounds);
#ifdef QEM_ADDRESS_SANITIZER
    // Freed memory sits in the sanitizer's quarantine; LeakSanitizer checks this build at exit.
    Q_UNUSED(grown)
#else
    QVERIFY2(grown < 20 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 MB").arg(grown / (1024 * 1024))));
#endif
    // The program still serves the next peer.
    Peer next;
    QVERIFY(next.connectTo(program.rcPort()));
    QVERIFY(next.send(statusRequest));
    QVERIFY(next.lineWith(R"("reply":"status")").contains(R"("state":"Ready")"));
    stalled.clear();
    QCOMPARE(program.endCleanly(), QString());
}

void tst_RunControlPeers::immediateReconnectIsNeverRefused()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    QVERIFY2(startProgram(program), qPrintable(program.log()));

    constexpr int rounds = 200;
    int refused = 0;
    int served = 0;
    for (int round = 0; round < rounds; ++round) {
        // A peer closes, and the next connects at once: both may reach the program together.
        {
            Peer leaving;
            QVERIFY(leaving.connectTo(program.rcPort()));
        }
        Peer peer;
        QVERIFY(peer.connectTo(program.rcPort()));
        QVERIFY(peer.send(statusRequest));
        const QByteArray first = peer.nextLine();
        if (first.contains("Another peer is connected"))
            ++refused;
        else if (first.contains(R"("reply":"status")"))
            ++served;
    }
    qInfo().noquote() << QStringLiteral("%1 of %2 reconnects refused").arg(refused).arg(rounds);
    QCOMPARE(refused, 0);
    QCOMPARE(served, rounds);
    QVERIFY(!program.log().contains(QLatin1String("refused peer")));
    QCOMPARE(program.endCleanly(), QString());
}

void tst_RunControlPeers::incompleteLineHasTenSecondsFromItsFirstByte()
{
    // Two programs at once, so that the two cases take 10 s together: one peer ends its line
    // 9.9 s after its first byte, the other would end it at 10.1 s.
    ProgramProcess early(QStringLiteral("qem-ovik2"));
    ProgramProcess late(QStringLiteral("qem-ovik2"));
    QVERIFY2(startProgram(early), qPrintable(early.log()));
    QVERIFY2(startProgram(late), qPrintable(late.log()));
    Peer inTime;
    Peer tooLate;
    QVERIFY(inTime.connectTo(early.rcPort()));
    QVERIFY(tooLate.connectTo(late.rcPort()));

    const QByteArray begun = R"({"cmd":"sta)";
    const QByteArray rest = R"(tus"})" "\n";
    QElapsedTimer clock;
    clock.start();
    QVERIFY(inTime.send(begun));
    QVERIFY(tooLate.send(begun));

    // The line that ends at 9.9 s is read and answered.
    QVERIFY(inTime.nextLine(int(qMax<qint64>(0, 9900 - clock.elapsed()))).isEmpty());
    QVERIFY(inTime.send(rest));
    const QByteArray answer = inTime.nextLine(5000);
    QVERIFY2(answer.contains(R"("reply":"status")"), answer.constData());

    // The other peer is dropped at 10 s, not before, and its line never counts.
    const QByteArray farewell = tooLate.nextLine(int(qMax<qint64>(0, 10100 - clock.elapsed())));
    const qint64 droppedAt = clock.elapsed();
    if (farewell.isEmpty())
        tooLate.send(rest); // still connected at 10.1 s: the line goes through, and the test fails
    QCOMPARE(farewell, QByteArray(R"({"reply":"error","text":"Line incomplete for 10000 ms"})"));
    QVERIFY2(droppedAt >= 10000, qPrintable(QStringLiteral("dropped at %1 ms").arg(droppedAt)));
    QVERIFY(tooLate.nextLine(2000).isEmpty());
    QVERIFY(!early.log().contains(QLatin1String("Line incomplete")));
}

void tst_RunControlPeers::runNumbersTravelExactly_data()
{
    QTest::addColumn<QByteArray>("runNumber");
    QTest::newRow("number beyond 2^53") << QByteArray("9007199254740993");
    QTest::newRow("largest number") << QByteArray("9223372036854775807");
    QTest::newRow("largest as decimal text") << QByteArray(R"("9223372036854775807")");
}

void tst_RunControlPeers::runNumbersTravelExactly()
{
    QFETCH(QByteArray, runNumber);
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    QVERIFY2(startProgram(program), qPrintable(program.log()));
    Peer peer;
    QVERIFY(peer.connectTo(program.rcPort()));
    const QByteArray run = R"("run":{"local":false,"runIndex":"big","runNumber":)" + runNumber + "}";

    QVERIFY(peer.send(R"({"cmd":"start","runIndex":"big","runNumber":)" + runNumber + "}\n"));
    QCOMPARE(peer.lineWith(R"("reply")"), R"({"reply":"start",)" + run + "}");
    QVERIFY(!peer.lineWith(R"("state":"Running")").isEmpty());
    const QByteArray document = peer.lineWith(R"("event":"runDocument")");
    QVERIFY2(document.endsWith(run + "}"), document.right(200).constData());

    // The stop names the run as the program wrote it: taken, the run stops.
    QVERIFY(peer.send(R"({"cmd":"stop","runIndex":"big","runNumber":)" + runNumber + "}\n"));
    QCOMPARE(peer.lineWith(R"("reply")"), R"({"reply":"stop",)" + run + "}");
    QVERIFY(!peer.lineWith(R"("state":"Stopping")").isEmpty());
    QVERIFY(!peer.lineWith(R"("state":"Ready")").isEmpty());
    QCOMPARE(program.endCleanly(), QString());
}

void tst_RunControlPeers::inexactRunNumbersAreRefused()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    QVERIFY2(startProgram(program), qPrintable(program.log()));
    Peer peer;
    QVERIFY(peer.connectTo(program.rcPort()));
    // As doubles all of them are 2^53 exactly; as written none is an integer up to 2^53.
    const QByteArray refused = "{\"cmd\":\"start\",\"reply\":\"error\",\"text\":\"\\\"runNumber\\\" must be a "
                               "non-negative integer\"}";
    for (const QByteArray &number : {QByteArray("9007199254740993.0"), QByteArray("9.007199254740993e15"),
                                    QByteArray("9007199254740992.5")}) {
        QVERIFY(peer.send(R"({"cmd":"start","runIndex":"big","runNumber":)" + number + "}\n"));
        QCOMPARE(peer.lineWith(R"("reply")"), refused);
    }
    // Nothing started, and the peer is still served.
    QVERIFY(peer.send(statusRequest));
    QVERIFY(peer.lineWith(R"("reply":"status")").contains(R"("state":"Ready")"));
    QVERIFY(!program.log().contains(QLatin1String("-> Starting")));
    QCOMPARE(program.endCleanly(), QString());
}

void tst_RunControlPeers::floodWithoutLineEndGetsTheErrorLineFirst_data()
{
    QTest::addColumn<QString>("programName");
    QTest::newRow("qem-wox-gix") << "qem-wox-gix";
    QTest::newRow("qem-wox-kib") << "qem-wox-kib";
    QTest::newRow("qem-ovik2") << "qem-ovik2";
}

void tst_RunControlPeers::floodWithoutLineEndGetsTheErrorLineFirst()
{
    QFETCH(QString, programName);
    ProgramProcess program(programName);
    QVERIFY2(startProgram(program), qPrintable(program.log()));
    // Each peer sends 10 MB without a line end, all of it before it reads. The connection is not
    // reset under it (a peer whose write fails may never read what came before): what it sends
    // after the limit is taken unread, and it reads the error line, then the end of the connection.
    const QByteArray flood(10 * 1024 * 1024, 'x');
    for (int round = 0; round < 10; ++round) {
        Peer peer;
        QVERIFY(peer.connectTo(program.rcPort()));
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(peer.send(flood), qPrintable(where + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))));
        QCOMPARE(peer.nextLine(), QByteArray(R"({"reply":"error","text":"Line longer than 65536 bytes"})"));
        QVERIFY2(peer.nextLine().isEmpty() && !peer.wasReset(), qPrintable(where));
    }
    QVERIFY(program.log().count(QStringLiteral("Line longer than 65536 bytes; disconnecting")) == 10);
    QCOMPARE(program.endCleanly(), QString());
}

QTEST_GUILESS_MAIN(tst_RunControlPeers)
#include "tst_RunControlPeers.moc"
