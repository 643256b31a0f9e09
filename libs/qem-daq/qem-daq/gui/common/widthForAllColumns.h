#pragma once
// The width a view needs to show every visible column of its header whole: the columns' widths
// (a stretched last column at what its cells and title need), the frame and the vertical scroll bar.

class QAbstractScrollArea;
class QHeaderView;

int widthForAllColumns(const QAbstractScrollArea *view, const QHeaderView *header);

class QAbstractItemView;

// Makes `width` (and, with height >= 0, `height`) the view's minimum: room for all its columns (and
// rows). A window on a screen too narrow for it caps that width (capColumnsWidth); the view then
// scrolls sideways inside itself, and a held height gains room for the horizontal scroll bar.
void holdAllColumns(QAbstractItemView *view, int width, int height = -1);
// From now on holdAllColumns gives the view no more than `width`; applied at once.
void capColumnsWidth(QAbstractItemView *view, int width);
// True once holdAllColumns was given the view.
bool holdsAllColumns(const QAbstractItemView *view);
