#include "HovHistMessage.h"

#include <qem-daq/config/JsonNumberWriter.h>
#include <qem-daq/config/JsonTextWriter.h>


#include <algorithm>
#include <cstring>

namespace {

constexpr int maxPointChars = 2 * jsonNumberMaxChars + 12; // {"x":,"y":},

char *writeChars(char *p, const char *text, int size)
{
    std::memcpy(p, text, size_t(size));
    return p + size;
}

template <int N>
char *writeLiteral(char *p, const char (&text)[N])
{
    return writeChars(p, text, N - 1);
}

// The message's buffer: sized from what the histograms are expected to need and grown (doubling)
// before each run of points would pass its end, so a message never holds room for its worst case.
class MessageBuffer
{
public:
    explicit MessageBuffer(qsizetype expected) : m_out(int(expected + jsonWriteSlack), Qt::Uninitialized)
    {
        p = m_out.data();
    }
    // Room for `bytes` more at p.
    void ensure(qsizetype bytes)
    {
        const qsizetype used = p - m_out.constData();
        if (used + bytes + jsonWriteSlack <= m_out.size())
            return;
        m_out.resize(int(qMax(used + bytes + jsonWriteSlack, 2 * qsizetype(m_out.size()))));
        p = m_out.data() + used;
    }
    QByteArray take()
    {
        m_out.resize(int(p - m_out.constData()));
        return std::move(m_out);
    }
    char *p = nullptr;

private:
    QByteArray m_out;
};

// Points are written this many at a time, each run after one check of the room left.
constexpr int pointsPerRun = 1024;
// What a point usually takes ({"x":0.001234,"y":1234}): the first guess of the buffer's size.
constexpr int expectedPointChars = 28;

void writePoints(MessageBuffer &buffer, const HovHistData &points)
{
    buffer.ensure(2);
    *buffer.p++ = '[';
    const HovHistPoint *const begin = points.constData();
    const HovHistPoint *const end = begin + points.size();
    for (const HovHistPoint *run = begin; run != end;) {
        const HovHistPoint *const runEnd = run + qMin<qsizetype>(pointsPerRun, end - run);
        buffer.ensure(qsizetype(runEnd - run) * maxPointChars);
        char *p = buffer.p;
        for (const HovHistPoint *point = run; point != runEnd; ++point) {
            if (point != begin)
                *p++ = ',';
            p = writeLiteral(p, "{\"x\":");
            p = writeJsonNumber(p, point->x);
            p = writeLiteral(p, ",\"y\":");
            p = writeJsonNumber(p, point->y);
            *p++ = '}';
        }
        buffer.p = p;
        run = runEnd;
    }
    buffer.ensure(1);
    *buffer.p++ = ']';
}

// A title as Qt's writer escapes strings.
QByteArray jsonString(const QString &text)
{
    JsonTextWriter writer(int(text.size()) + 16);
    writer.string(text);
    return writer.take();
}

void writeHist(MessageBuffer &buffer, int id, const HovHist &hist, const QByteArray &title)
{
    // Keys in the order Qt's writer sorts them.
    buffer.ensure(128);
    char *p = buffer.p;
    p = writeLiteral(p, "{\"ch\":");
    p = writeJsonInteger(p, id);
    p = writeLiteral(p, ",\"curGateTime\":");
    p = writeJsonNumber(p, hist.curGateTime);
    p = writeLiteral(p, ",\"gateCnt\":");
    p = writeJsonInteger(p, hist.gateCnt);
    p = writeLiteral(p, ",\"plot\":");
    buffer.p = p;
    writePoints(buffer, hist.plot);
    buffer.ensure(64);
    p = buffer.p;
    p = writeLiteral(p, ",\"sliceTime\":");
    p = writeJsonNumber(p, hist.sliceTime);
    p = writeLiteral(p, ",\"time\":");
    buffer.p = p;
    writePoints(buffer, hist.time);
    buffer.ensure(16 + title.size());
    p = buffer.p;
    if (!title.isEmpty()) {
        p = writeLiteral(p, ",\"title\":");
        p = writeChars(p, title.constData(), title.size());
    }
    *p++ = '}';
    buffer.p = p;
}

} // namespace

QByteArray hovHistsMessage(const HovDevHists &hists, const QMap<int, QString> &titles, quint32 curTime)
{
    struct Entry
    {
        QByteArray key; // the id in decimal
        int id;
        const HovHist *hist;
        QByteArray title;
    };
    QVector<Entry> entries;
    entries.reserve(hists.size());
    qsizetype expected = 64;
    for (auto it = hists.cbegin(); it != hists.cend(); ++it) {
        const QString title = titles.value(it.key());
        Entry entry{QByteArray::number(it.key()), it.key(), &it.value(), title.isEmpty() ? QByteArray() : jsonString(title)};
        expected += 256 + entry.title.size() + qsizetype(it.value().plot.size() + it.value().time.size()) * expectedPointChars;
        entries.append(entry);
    }
    // Object keys are the ids in decimal, in the text order Qt's writer uses ("10" before "2").
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });

    MessageBuffer buffer(expected);
    char *p = buffer.p;
    p = writeLiteral(p, "{\"cur_time\":");
    p = writeJsonInteger(p, curTime);
    p = writeLiteral(p, ",\"hov_hists\":{");
    buffer.p = p;
    bool first = true;
    for (const Entry &entry : qAsConst(entries)) {
        buffer.ensure(16 + entry.key.size());
        p = buffer.p;
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '"';
        p = writeChars(p, entry.key.constData(), entry.key.size());
        p = writeLiteral(p, "\":");
        buffer.p = p;
        writeHist(buffer, entry.id, *entry.hist, entry.title);
    }
    buffer.ensure(2);
    buffer.p = writeLiteral(buffer.p, "}}");
    return buffer.take();
}
