#pragma once
// Screenshots of a window at the size it opens with and at 1366x768, saved in the build tree as
// screenshots/<program>/<name>-default.png and <name>-1366x768.png for a person to look at; the
// window keeps the size it had.

#include "Screenshot.h"

#include <QCoreApplication>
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
