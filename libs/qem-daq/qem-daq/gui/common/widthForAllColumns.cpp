/*
 * Adds up the section widths a header needs and keeps a width as a view's minimum, subject to a
 * cap. The held width, held height and cap are dynamic properties of the view itself, so they live
 * exactly as long as it does. The hold and the cap may be set in either order, because each call
 * reads what the other has stored.
 */
#include "widthForAllColumns.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

const char HeldWidth[] = "qemColumnsWidth";
const char HeldHeight[] = "qemRowsHeight";
const char WidthCap[] = "qemColumnsWidthCap";

} // namespace

int widthForAllColumns(const QAbstractScrollArea *view, const QHeaderView *header)
{
    if (!view || !header)
        return 0;
    int lastVisible = -1;
    // Searches in visual order, since sections can be moved: the last one on screen need not have
    // the highest logical index.
    for (int visual = header->count() - 1; visual >= 0 && lastVisible < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            lastVisible = header->logicalIndex(visual);
    const auto *itemView = qobject_cast<const QAbstractItemView *>(view);
    int width = 0;
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical))
            continue;
        const bool stretched = (logical == lastVisible && header->stretchLastSection())
            || header->sectionResizeMode(logical) == QHeaderView::Stretch;
        // Its present size is only the space left over, so using it would feed the view's current
        // width back into the result.
        if (stretched && itemView)
            // A stretched section never shrinks below the header's default size.
            width += std::max({itemView->sizeHintForColumn(logical), header->sectionSizeHint(logical),
                           header->defaultSectionSize()});
        else
            width += header->sectionSize(logical);
    }
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    return width + 2 * view->frameWidth() + scrollBar + 2;
}

void holdAllColumns(QAbstractItemView *view, int width, int height)
{
    if (!view)
        return;
    // The uncapped request is stored, so that a wider cap set later can give the full width back.
    view->setProperty(HeldWidth, width);
    view->setProperty(HeldHeight, height);
    // A property that was not set reads as 0, which means no cap.
    const int cap = view->property(WidthCap).toInt();
    const bool capped = cap > 0 && width > cap;
    if (const int shown = capped ? cap : width; shown != view->minimumWidth())
        view->setMinimumWidth(shown);
    if (height < 0)
        return;
    // With width 900, cap 600, height 200 and a bar 15 high, the minimum becomes 600 by 215.
    const bool barShown = capped && view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    if (const int shown = height + (barShown ? view->horizontalScrollBar()->sizeHint().height() : 0);
        shown != view->minimumHeight())
        view->setMinimumHeight(shown);
}

void capColumnsWidth(QAbstractItemView *view, int width)
{
    if (!view)
        return;
    view->setProperty(WidthCap, std::max(width, 0));
    // A cap set before the first hold just waits in its property.
    if (holdsAllColumns(view))
        holdAllColumns(view, view->property(HeldWidth).toInt(), view->property(HeldHeight).toInt());
}

bool holdsAllColumns(const QAbstractItemView *view)
{
    return view && view->property(HeldWidth).isValid();
}
