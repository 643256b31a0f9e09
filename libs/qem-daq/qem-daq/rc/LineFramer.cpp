/*
 * Collects incoming bytes in one buffer, hands on the whole lines and keeps the unfinished tail
 * for the next call.
 */
#include "LineFramer.h"

namespace {

// The length of a line's text, not counting a final "\r" that may be the start of "\r\n".
int textLength(const char *data, int size)
{
    return size > 0 && data[size - 1] == '\r' ? size - 1 : size;
}

} // namespace

LineFramer::Outcome LineFramer::append(const QByteArray &data, const std::function<bool(const QByteArray &)> &receive)
{
    m_buffer.append(data);
    int start = 0;
    for (;;) {
        const int end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        const int length = textLength(m_buffer.constData() + start, end - start);
        const int from = start;
        start = end + 1;
        if (length > m_maxLineLength) {
            m_buffer.clear();
            return Outcome::LineTooLong;
        }
        // A receiver that clears the framer during this call must return false, since start would
        // then point past the buffer's end.
        if (!receive(m_buffer.mid(from, length))) {
            m_buffer.clear();
            return Outcome::Stopped;
        }
    }
    m_buffer.remove(0, start);
    // With a limit of 4, a tail "abcd\r" may still become a valid line, while "abcde" cannot.
    if (textLength(m_buffer.constData(), m_buffer.size()) > m_maxLineLength) {
        m_buffer.clear();
        return Outcome::LineTooLong;
    }
    return Outcome::Read;
}
