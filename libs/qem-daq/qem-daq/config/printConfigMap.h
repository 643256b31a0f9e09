#pragma once
// Lists what the configuration database holds (every program kind, site, instance and name, with
// the number of versions and the newest key and time; calibration records likewise). Reads the
// file that the command line names and never changes it.

#include <QString>

// The listing of the database at `path`.
QString configMapText(const QString &path);

// Prints the listing of the configured database to standard output.
void printConfigMap();
