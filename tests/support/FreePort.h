#pragma once
// A TCP port on the loopback address that was free a moment ago. Another process may take it before
// the test does: callers that hand it to a program retry with another when the program cannot bind.

#include <QTcpServer>

inline quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
