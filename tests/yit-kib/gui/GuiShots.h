#pragma once
// Screenshots of the program's windows, saved in the build tree for a person to look at.

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

inline bool saveShot(QWidget *widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/yit-kib");
    QDir().mkpath(dir);
    return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
