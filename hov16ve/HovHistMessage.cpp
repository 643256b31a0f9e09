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

char *writePoints(char *p, const HovHistData &points)
{
    *p++ = '[';
    const HovHistPoint *const begin = points.constData();
    const HovHistPoint *const end = begin + points.size();
    for (const HovHistPoint *point = begin; point != end; ++point) {
        if (point != begin)
            *p++ = ',';
        p = writeLiteral(p, "{\"x\":");
        p = writeJsonNumber(p, point->x);
        p = writeLiteral(p, ",\"y\":");
        p = writeJsonNumber(p, point->y);
        *p++ = '}';
    }
    *p++ = ']';
    return p;
}

// A title as Qt's writer escapes strings.
QByteArray jsonString(const QString &text)
{
    JsonTextWriter writer(int(text.size()) + 16);
    writer.string(text);
    return writer.take();
}

char *writeHist(char *p, int id, const HovHist &hist, const QByteArray &title)
{
    // Keys in the order Qt's writer sorts them.
    p = writeLiteral(p, "{\"ch\":");
    p = writeJsonInteger(p, id);
    p = writeLiteral(p, ",\"curGateTime\":");
    p = writeJsonNumber(p, hist.curGateTime);
    p = writeLiteral(p, ",\"gateCnt\":");
    p = writeJsonInteger(p, hist.gateCnt);
    p = writeLiteral(p, ",\"plot\":");
    p = writePoints(p, hist.plot);
    p = writeLiteral(p, ",\"sliceTime\":");
    p = writeJsonNumber(p, hist.sliceTime);
    p = writeLiteral(p, ",\"time\":");
    p = writePoints(p, hist.time);
    if (!title.isEmpty()) {
        p = writeLiteral(p, ",\"title\":");
        p = writeChars(p, title.constData(), title.size());
    }
    *p++ = '}';
    return p;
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
    qsizetype size = 64 + jsonWriteSlack;
    for (auto it = hists.cbegin(); it != hists.cend(); ++it) {
        const QString title = titles.value(it.key());
        Entry entry{QByteArray::number(it.key()), it.key(), &it.value(), title.isEmpty() ? QByteArray() : jsonString(title)};
        size += 256 + entry.title.size() + qsizetype(it.value().plot.size() + it.value().time.size()) * maxPointChars;
        entries.append(entry);
    }
    // Object keys are the ids in decimal, in the text order Qt's writer uses ("10" before "2").
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });

    QByteArray out(int(size), Qt::Uninitialized);
    char *p = out.data();
    p = writeLiteral(p, "{\"cur_time\":");
    p = writeJsonInteger(p, curTime);
    p = writeLiteral(p, ",\"hov_hists\":{");
    bool first = true;
    for (const Entry &entry : qAsConst(entries)) {
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '"';
        p = writeChars(p, entry.key.constData(), entry.key.size());
        p = writeLiteral(p, "\":");
        p = writeHist(p, entry.id, *entry.hist, entry.title);
    }
    p = writeLiteral(p, "}}");
    out.resize(int(p - out.constData()));
    return out;
}
