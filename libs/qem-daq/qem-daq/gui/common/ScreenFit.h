#pragma once
// Windows and dialogs that open inside the screen they are on: the size bounded by the screen's
// free area, the frame moved inside it. The rule is a pure function; fitIntoScreen applies it.
// A window manager adds its frame (title bar, borders) only once the window is mapped: until then
// the frame measured on the windows framed before is reserved, and fitWhenFramed fits again as
// soon as the window's own frame is known.

#include <QMargins>
#include <QByteArray>
#include <functional>
#include <QRect>

class QWidget;

namespace ScreenFit {

// The frame rectangle a window of `frame` gets on a screen whose free area is `available`: no
// larger than the area, and moved (not shrunk further) until it lies inside.
QRect fitFrame(const QRect &frame, const QRect &available);

// What the window system adds around the window: its own frame once framed, else the frame last
// measured on a window of the program (none before the first).
QMargins frameMargins(const QWidget *window);

// Bounds the widget's size and position, frame included, to the free area of its screen; a
// top-level widget only.
void fitIntoScreen(QWidget *window);

// The client geometry `client` gets on the window's screen, its frame inside the free area.
QRect fittedGeometry(const QWidget *window, const QRect &client);

// fitIntoScreen now and once more when the window manager has framed the shown window (on a
// platform without frames, only now). With a valid `client`, the window is put there (fitted):
// where it was closed, so that it reopens in place whatever the window manager does with a request.
// `framed`, if given, runs once the frame is known, before the fit.
void fitWhenFramed(QWidget *window, const QRect &client = QRect(), const std::function<void()> &framed = {});

// The client geometry kept in a QWidget::saveGeometry() record (its normal geometry); empty if the
// record is not one.
QRect savedClientGeometry(const QByteArray &saved);

} // namespace ScreenFit
