#pragma once
// Lists what the configuration database holds (every program kind, site, instance and name, with
// the number of versions and the newest key and time; calibration records likewise), or prints one
// stored version of this program's configuration as the JSON text the store rebuilds. Reads the
// file that the command line names and never changes it.

#include "ConfigStore.h"

#include <qem-daq/options/FrameworkOptionParsing.h>

#include <QByteArray>
#include <QString>

// The listing of the database at `path`.
QString configMapText(const QString &path);

struct PrintedVersion
{
    QByteArray text;     // the version's JSON text; null when none is printed
    QString description; // which version it is, or why there is none
};
// The version of `at` that `request` names in the database at `path` (the newest of several of one
// key).
PrintedVersion storedVersionText(const QString &path, const ConfigStore::Location &at,
                                 const qem::options::StoredVersionRequest &request);

// Prints the listing of the configured database to standard output; with --print-config NAME[/KEY]
// that version's text instead (what it is, or why none is printed, goes to standard error).
void printConfigMap();
