#pragma once
// One client of a line-based port (run control, the text remote control). It cuts what arrives
// into lines and keeps a careless or hostile client from harming the port: a line longer than
// the limit, a line left incomplete too long, and replies piling up for a client that does not
// read are reported as faults, after which the connection reads nothing more. TCP keep-alive is
// on, so a peer that vanished without closing is found.
//
// The owner answers a fault with closeWithLine() or abort() and forgets the connection; the
// object deletes itself once its socket is closed. A connection that closes keeps little and not
// for long: what the client has not taken is dropped when it is more than closingQueueLimit, and
// the connection ends when the client closes its end after the last line (what it still sends
// meanwhile is dropped unread), or is cut off closingTimeoutMs after the last line.

#include <qem-daq/rc/LineFramer.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

class LineConnection : public QObject
{
    Q_OBJECT

public:
    enum class Fault { LineTooLong, LineIncomplete, OutputNotRead };
    Q_ENUM(Fault)

    struct Limits
    {
        int maxLineLength = 4096;              // bytes before the line end ("\n" or "\r\n")
        int incompleteLineTimeoutMs = 10000;   // from the first byte of a line to its end
        qint64 maxQueuedBytes = 64LL * 1024 * 1024; // written but not yet taken by the client
    };

    // Keep-alive: probes after this long without traffic, then every interval, given up after count.
    static constexpr int keepAliveIdleS = 30;
    static constexpr int keepAliveIntervalS = 10;
    static constexpr int keepAliveCount = 3;
    // Output still queued when a connection closes: more than this is dropped with the connection
    // (a client that stopped reading would never take it, nor the last line behind it).
    static constexpr qint64 closingQueueLimit = 64 * 1024;
    // How long a closing connection waits for the client to take its last lines.
    static constexpr int closingTimeoutMs = 5000;

    // Takes the socket as its child.
    LineConnection(QTcpSocket *socket, const Limits &limits, QObject *parent = nullptr);
    ~LineConnection() override;

    QTcpSocket *socket() const { return m_socket; }
    QHostAddress peerAddress() const;
    quint16 peerPort() const;
    const Limits &limits() const { return m_limits; }

    // Queues `data` (whole lines, newline included). Past the cap the fault OutputNotRead is
    // reported instead, and nothing more is written.
    void write(const QByteArray &data);
    // Sends a last line (newline included) and closes once it is out. With more than
    // closingQueueLimit bytes still queued, closes at once without it, dropping the queue.
    void closeWithLine(const QByteArray &line);
    // Closes at once, dropping whatever is queued.
    void abort();
    // Whether the client has closed its end, although the event loop may not have told us yet
    // (an owner asks before refusing a new client). If it has, what it sent before is read and
    // handed on as lines first, then disconnected() is emitted; true once the connection is over.
    bool endIfClosedByClient();

    // Sends a line (newline included) to a client that is not taken on and closes it; the socket
    // goes once closed.
    static void refuse(QTcpSocket *socket, const QByteArray &line);
    // Turns on keep-alive with the timings above.
    static void enableKeepAlive(QTcpSocket *socket);
    // The log text of a fault under the given limits.
    static QString faultText(Fault fault, const Limits &limits);

signals:
    // One line without its end (a "\r" before the "\n" is dropped).
    void lineReceived(const QByteArray &line);
    void faultFound(LineConnection::Fault fault);
    // The client closed the connection or it was lost; not after closeWithLine() or abort().
    void disconnected();

private:
    void onReadyRead();
    void onDisconnected();
    void onIncompleteLineTimeout();
    void stop(Fault fault);
    // Stops reading and closes once the queue is out, within the limits above.
    void close(const QByteArray &lastLine);
    // While closing: our end of the connection, once all that is queued is with the system.
    void endOutputOnceWritten();
    void finish();

    QTcpSocket *m_socket = nullptr;
    Limits m_limits;
    LineFramer m_framer;
    // From the first byte of the line begun.
    QElapsedTimer m_lineStarted;
    QTimer m_incompleteLine;
    QTimer m_closing;
    bool m_stopped = false;
    bool m_outputEnded = false;
};
