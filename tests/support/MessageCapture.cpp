/*
 * Live captures form a stack linked through m_outer, with current as the innermost. The handler
 * adds a message to each of them, so an outer capture also holds what arrived during an inner one.
 */
#include "MessageCapture.h"

namespace {
MessageCapture *current = nullptr;
}

MessageCapture::MessageCapture() : m_outer(current)
{
    current = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

// Restores the state found at construction, so captures must end in reverse order of their
// creation.
MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    current = m_outer;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    MessageCapture *outermost = current;
    for (MessageCapture *c = current; c; c = c->m_outer) {
        // Qt calls the handler on the thread that logs, so each list is guarded by its own mutex.
        QMutexLocker lock(&c->m_mutex);
        c->m_messages.append({type, message});
        outermost = c;
    }
    // Nested captures chain to each other; only the handler before the first one prints.
    if (outermost && outermost->m_previous && type != QtDebugMsg)
        outermost->m_previous(type, context, message);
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
    // Counts messages equal to the whole text; contains below matches fragments.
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
    // Empties this capture alone; enclosing ones keep their copies.
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
