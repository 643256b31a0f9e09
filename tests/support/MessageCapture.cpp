#include "MessageCapture.h"

namespace {
MessageCapture *current = nullptr;
}

MessageCapture::MessageCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!current)
        return;
    {
        QMutexLocker lock(&current->m_mutex);
        current->m_messages.append({type, message});
    }
    if (current->m_previous && type != QtDebugMsg)
        current->m_previous(type, context, message);
}

QStringList MessageCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &m : m_messages)
        out << m.second;
    return out;
}

QStringList MessageCapture::messages(QtMsgType type) const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &m : m_messages)
        if (m.first == type)
            out << m.second;
    return out;
}

int MessageCapture::count(const QString &text) const
{
    return messages().count(text);
}

bool MessageCapture::contains(const QString &fragment) const
{
    for (const QString &m : messages())
        if (m.contains(fragment))
            return true;
    return false;
}

void MessageCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
