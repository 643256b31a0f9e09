#include "widthForAllColumns.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

int widthForAllColumns(const QAbstractScrollArea *view, const QHeaderView *header)
{
    if (!view || !header)
        return 0;
    int lastVisible = -1;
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
