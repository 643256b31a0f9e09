#include "ContentScrollArea.h"

#include <QScrollBar>

ContentScrollArea::ContentScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

QSize ContentScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
}

QSize ContentScrollArea::minimumSizeHint() const
{
    // Small enough for any screen: the scroll bars take over below the contents' minimum.
    const int bar = verticalScrollBar()->sizeHint().width();
    return QSize(8 * bar, 8 * bar);
}
