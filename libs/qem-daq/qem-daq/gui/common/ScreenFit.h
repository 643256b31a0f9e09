#pragma once
// Windows and dialogs that open inside the screen they are on: the size bounded by the screen's
// free area, the frame moved inside it. The rule is a pure function; fitIntoScreen applies it.

#include <QRect>

class QWidget;

namespace ScreenFit {

// The frame rectangle a window of `frame` gets on a screen whose free area is `available`: no
// larger than the area, and moved (not shrunk further) until it lies inside.
QRect fitFrame(const QRect &frame, const QRect &available);

// Bounds the widget's size and position to the free area of its screen; a top-level widget only.
void fitIntoScreen(QWidget *window);

} // namespace ScreenFit
