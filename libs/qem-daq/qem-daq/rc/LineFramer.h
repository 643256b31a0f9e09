#pragma once
// Cuts the bytes a client sends into lines ended by "\n" (a "\r" before it is dropped), holding at
// most one line begun. A line whose text (its end aside) is longer than the limit is a fault as
// soon as its bytes show it, ended or not. Kept apart from the socket so that it is tested alone.

#include <QByteArray>

#include <functional>

class LineFramer
{
public:
    enum class Outcome {
        Read,        // every whole line was handed on; the rest waits for more bytes
        Stopped,     // the receiver of a line asked to stop; what followed it is dropped
        LineTooLong, // a line over the limit; it and everything after it are dropped
    };

    explicit LineFramer(int maxLineLength) : m_maxLineLength(maxLineLength) {}

    // Appends `data` and hands each whole line to `receive`, which returns false to stop. After
    // Stopped or LineTooLong nothing is held.
    Outcome append(const QByteArray &data, const std::function<bool(const QByteArray &)> &receive);

    // Bytes of a line begun and not yet ended.
    int pendingSize() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }
    int maxLineLength() const { return m_maxLineLength; }

private:
    int m_maxLineLength;
    QByteArray m_buffer;
};
