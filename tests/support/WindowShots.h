#pragma once
// Screenshots of a window at the size it opens with and at 1366x768, saved in the build tree as
// screenshots/<program>/<name>-default.png and <name>-1366x768.png for a person to look at; the
// window keeps the size it had.

#include "Screenshot.h"

#include <QCoreApplication>
#include <QScreen>
#include <QSize>
#include <QWidget>

inline bool saveWindowShots(QWidget *window, const QString &program, const QString &name)
{
    const QSize opened = window->size();
    bool saved = saveScreenshot(window, program, name + QStringLiteral("-default"));
    window->resize(1366, 768);
    QCoreApplication::processEvents();
    saved = saveScreenshot(window, program, name + QStringLiteral("-1366x768")) && saved;
    window->resize(opened);
    QCoreApplication::processEvents();
    return saved;
}

// Empty when the window lies inside its screen's free area, or, on a screen smaller than 1366x768
// (the offscreen test screen is 800x600), when it needs no more than 1366x768 and is no larger than
// the screen or what it needs; else what is wrong.
inline QString screenFitProblem(QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    const auto text = [](const QSize &size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); };
    if (least.width() > 1366 || least.height() > 768)
        return QStringLiteral("needs %1, more than 1366x768").arg(text(least));
    const QSize allowed = screen.size().expandedTo(least);
    if (frame.width() > allowed.width() || frame.height() > allowed.height())
        return QStringLiteral("%1 on a screen of %2").arg(text(frame.size()), text(screen.size()));
    if (!screen.contains(frame.topLeft()))
        return QStringLiteral("placed at %1,%2 outside the screen").arg(frame.x()).arg(frame.y());
    return QString();
}
