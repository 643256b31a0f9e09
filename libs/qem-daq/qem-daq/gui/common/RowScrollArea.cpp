#include "RowScrollArea.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

RowScrollArea::RowScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool RowScrollArea::contentsWiderThanShown() const
{
    return widget() && widget()->minimumSizeHint().width() > width() - 2 * frameWidth();
}

int RowScrollArea::contentsHeight() const
{
    if (!widget())
        return 0;
    return std::max(widget()->sizeHint().height(), widget()->minimumSizeHint().height());
}

QSize RowScrollArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const int width = widget() ? widget()->sizeHint().width() : 0;
    return QSize(width + frame, contentsHeight() + frame + (m_barShown ? horizontalScrollBar()->sizeHint().height() : 0));
}

QSize RowScrollArea::minimumSizeHint() const
{
    const int bar = horizontalScrollBar()->sizeHint().height();
    return QSize(std::min(sizeHint().width(), 8 * bar), sizeHint().height());
}

bool RowScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // The contents (this area filters their events) ask for another size as editors come and go.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // The contents' hint changed: the width asked for, and whether the bar shows.
        m_barShown = contentsWiderThanShown();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void RowScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The height follows the bar: room for it while the row is wider than shown, none else.
    if (const bool shown = contentsWiderThanShown(); shown != m_barShown) {
        m_barShown = shown;
        updateGeometry();
    }
}
