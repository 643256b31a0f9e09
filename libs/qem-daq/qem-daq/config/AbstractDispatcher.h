#pragma once
// Base of the process's dispatchers: keeps a record of every subscription made on it, for the log
// and for checks of the wiring.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class AbstractDispatcher : public QObject
{
    Q_OBJECT

public:
    struct Connection
    {
        QPointer<QObject> receiver; // null once the receiver is gone
        QString receiverName; // class and object name when the link was made
        QString topic;
        QString direction;
    };

    explicit AbstractDispatcher(QObject *parent = nullptr);
    ~AbstractDispatcher() override;

    // Records a link between this dispatcher and `receiver` and logs it at debug level.
    void logConnection(const QObject *receiver, const QString &topic, const QString &direction) const;

    // Every link recorded so far, in the order made.
    QList<Connection> connectionLog() const { return m_connections; }
    // How many links to `receiver` under `topic` were recorded.
    int connectionCount(const QObject *receiver, const QString &topic) const;

private:
    mutable QList<Connection> m_connections;
};
