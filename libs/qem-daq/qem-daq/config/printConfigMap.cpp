#include "printConfigMap.h"

#include <qem-daq/options/ConfigNameCheck.h>
#include "ConfigStore.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

QString configMapText(const QString &path)
{
    QString text;
    QTextStream out(&text);
    if (path.isEmpty()) {
        out << "Configuration database: no data location, nothing stored\n";
        return text;
    }
    if (!QFileInfo::exists(path)) {
        out << QStringLiteral("Configuration database %1: nothing stored (no such file)\n").arg(path);
        return text;
    }
    ConfigStore store;
    const QString problem = store.openReadOnly(path);
    if (!problem.isEmpty()) {
        out << QStringLiteral("Configuration database %1 cannot be read: %2\n").arg(path, problem);
        return text;
    }
    const QList<ConfigStore::Summary> entries = store.summary();
    out << QStringLiteral("Configuration database %1\n").arg(path);
    if (entries.isEmpty())
        out << "  nothing stored\n";
    for (const ConfigStore::Summary &s : entries) {
        const QString program = QStringLiteral("%1 (%2) %3/%4")
                                    .arg(DaqModule(s.kind).toString(), QString::number(s.kind),
                                         printableName(s.site), printableName(s.instance));
        const QString what = s.calibration ? QStringLiteral("calibration records")
                                           : QStringLiteral("configuration '%1'").arg(printableName(s.name));
        // One substitution pass: names may hold "%1"-like text.
        const QString kept = s.calibration ? QString()
                                           : QStringLiteral(" (%1 whole, %2 as changes)")
                                                 .arg(s.wholeVersions)
                                                 .arg(s.versions - s.wholeVersions);
        out << QStringLiteral("  %1: %2, %3 version(s)%4, %5 bytes on disk, newest key %6 saved %7%8\n")
                   .arg(program, what, QString::number(s.versions), kept, QString::number(s.bytes),
                        QString::number(s.lastKey), s.lastSaved.toString(Qt::ISODate),
                        s.selected ? QStringLiteral(" [selected]") : QString());
    }
    return text;
}

void printConfigMap()
{
    QTextStream out(stdout);
    out << configMapText(ConfigStore::configuredPath());
    out.flush();
}
