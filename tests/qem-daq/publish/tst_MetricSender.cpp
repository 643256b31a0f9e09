// Metrics go out as UDP datagrams to the configured target, and nowhere by default.

#include <qem-daq/publish/MetricSender.h>

#include <QDateTime>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

// Drives the process-wide MetricSender against a UDP socket on loopback and checks which points
// arrive there and which are held back. Qt Test runs the slots in the order of their declaration,
// and that order matters: the first one binds m_receiver and sees the sender before a target is
// set, and the later ones use the bound port. The sender keeps its target from slot to slot, so a
// slot sets the target it needs before it sends.
class tst_MetricSender : public QObject
{
    Q_OBJECT

private slots:
    void offByDefault();
    void pointArrivesOverUdp();
    void unwritablePointIsNotSent();
    void switchedOffAgain();

private:
    bool received(QUdpSocket &socket, int timeoutMs)
    {
        // A datagram that is already waiting raises no new readyRead, so the queue is looked at
        // before the wait and once more after it.
        if (socket.hasPendingDatagrams())
            return true;
        QSignalSpy spy(&socket, &QUdpSocket::readyRead);
        return spy.wait(timeoutMs) || socket.hasPendingDatagrams();
    }

    QUdpSocket m_receiver;
};

void tst_MetricSender::offByDefault()
{
    QVERIFY(m_receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Nothing on the command line: the first use finds no target.
    QVERIFY(!MetricSender::instance().isEnabled());
    QVERIFY(!MetricSender::send("daq.test", {{"v", 1}}, {}));
    QVERIFY(!received(m_receiver, 200));
}

void tst_MetricSender::pointArrivesOverUdp()
{
    MetricSender::instance().setTarget("127.0.0.1", m_receiver.localPort());
    QVERIFY(MetricSender::instance().isEnabled());

    const qint64 beforeNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    QVERIFY(MetricSender::send("daq.hov.counts", {{"fullGateCnt.0", 12u}}, {{"serial", "00001234"}}));
    QVERIFY(received(m_receiver, 5000));
    const QByteArray data = m_receiver.receiveDatagram().data();
    QVERIFY2(data.startsWith("daq.hov.counts,serial=00001234 fullGateCnt.0=12i "), data.constData());
    QVERIFY(data.endsWith('\n'));
    // The stamp is the text after the last space; trimmed() takes off the line end before the
    // conversion.
    const qint64 stampNs = data.mid(data.lastIndexOf(' ') + 1).trimmed().toLongLong();
    QVERIFY(stampNs >= beforeNs);
    QVERIFY(stampNs <= QDateTime::currentMSecsSinceEpoch() * 1000000);

    // Host names are resolved.
    MetricSender::instance().setTarget("localhost", m_receiver.localPort());
    // Where "localhost" does not resolve, the sender stays off and this part is passed over.
    if (MetricSender::instance().isEnabled()) {
        QVERIFY(MetricSender::send("m", {{"v", 2}}));
        QVERIFY(received(m_receiver, 5000));
        QVERIFY(m_receiver.receiveDatagram().data().startsWith("m v=2i "));
    }
}

void tst_MetricSender::unwritablePointIsNotSent()
{
    MetricSender::instance().setTarget("127.0.0.1", m_receiver.localPort());
    // A datagram left by an earlier slot would make the received() check below see a point that
    // was not sent here.
    while (m_receiver.hasPendingDatagrams())
        m_receiver.receiveDatagram();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Metrics: point 'daq.hov.counts' not sent: .*field"));
    // A tag alone makes no point: with an empty field list send() returns false and warns.
    QVERIFY(!MetricSender::send("daq.hov.counts", {}, {{"serial", "1"}}));
    QVERIFY(!received(m_receiver, 200));
}

void tst_MetricSender::switchedOffAgain()
{
    MetricSender::instance().setTarget(QString(), 0);
    QVERIFY(!MetricSender::instance().isEnabled());
    QVERIFY(!MetricSender::send("m", {{"v", 1}}));
    QVERIFY(!received(m_receiver, 200));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no port"));
    MetricSender::instance().setTarget("127.0.0.1", 0);
    QVERIFY(!MetricSender::instance().isEnabled());
}

QTEST_GUILESS_MAIN(tst_MetricSender)
#include "tst_MetricSender.moc"
