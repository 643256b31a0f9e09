#pragma once
// Which boards a flush of the histogram publisher publishes, and when the next flush is due.
// Pure: times are milliseconds on one monotonic clock, so the rule can be checked without waiting.

#include <QVector>
#include <QtGlobal>

#include <optional>

// No board is published twice within this time.
constexpr qint64 hovHistPublishIntervalMs = 1000;

struct HovHistFlushEntry
{
    bool waiting = false;                 // histograms are waiting for publication
    std::optional<qint64> lastPublished;  // time of the last publication; none before the first
};

struct HovHistFlushPlan
{
    QVector<int> publish;          // positions of the entries to publish now, in order
    std::optional<qint64> nextFlush; // when the next flush is due; none: wait for new histograms
};

// A waiting board is due when it was never published or 1000 ms or more have passed since. The
// next flush is set for the moment at which the most recently published of the waiting boards
// that are not due becomes due, so every board due by then goes out in that one pass.
HovHistFlushPlan planHovHistFlush(const QVector<HovHistFlushEntry> &entries, qint64 now);
