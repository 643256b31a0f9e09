/*
 * Makes one pass over the boards: due ones go into the plan by position, the other waiting ones
 * only set the next flush.
 */
#include "HovHistFlushPlan.h"

HovHistFlushPlan planHovHistFlush(const QVector<HovHistFlushEntry> &entries, qint64 now)
{
    HovHistFlushPlan plan;
    std::optional<qint64> reference; // last publication of the latest-published board not yet due
    for (int i = 0; i < entries.size(); ++i) {
        const HovHistFlushEntry &entry = entries.at(i);
        if (!entry.waiting)
            continue;
        if (entry.lastPublished && now - *entry.lastPublished < hovHistPublishIntervalMs) {
            // Example: now 6000, boards published at 5200 and 5700: neither is due, the reference
            // becomes 5700 and nextFlush 6700.
            if (!reference || *entry.lastPublished > *reference)
                reference = entry.lastPublished;
            continue;
        }
        plan.publish.append(i);
    }
    if (reference)
        plan.nextFlush = *reference + hovHistPublishIntervalMs;
    return plan;
}
