#pragma once
// Captures Qt log messages while it lives, so a test can check what a component logged.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const;
    QStringList messages(QtMsgType type) const;
    int count(const QString &text) const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous;
    MessageCapture *m_outer; // a capture that was active when this one began; it records too
    mutable QMutex m_mutex;
    QList<QPair<QtMsgType, QString>> m_messages;
};
