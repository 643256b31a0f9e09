#pragma once
// Window settings of a test in a directory of its own: the default QSettings store becomes an INI
// file below `dir`, under the organisation "qem-test" and the given application name.

#include <QCoreApplication>
#include <QSettings>
#include <QString>

inline void useTestSettings(const QString &dir, const QString &applicationName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("qem-test"));
    QCoreApplication::setApplicationName(applicationName);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
}
