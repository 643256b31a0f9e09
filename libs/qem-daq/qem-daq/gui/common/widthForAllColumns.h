#pragma once
// The width a view needs to show every visible column of its header whole: the columns' widths
// (a stretched last column at what its cells and title need), the frame and the vertical scroll bar.

class QAbstractScrollArea;
class QHeaderView;

int widthForAllColumns(const QAbstractScrollArea *view, const QHeaderView *header);
