/*
 * Renders a widget into a PNG file, creating the folder when needed; a null widget, a failed
 * folder or a failed save gives false.
 */
#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

bool saveScreenshot(QWidget *widget, const QString &program, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/") + program;
    if (!widget || !QDir().mkpath(dir))
        return false;
    return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
