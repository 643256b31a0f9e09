/*
 * Builds two views of the configuration database and writes them out: a listing of everything it
 * holds, or the text of one stored version. The entry point picks between them by whether a
 * version was asked for on the command line. Both builders check the path, then that the file
 * exists, then open it read-only, and report a failure as text instead of raising it. The listing
 * is plain text for standard output. For a single version, standard output carries only the stored
 * bytes, while its description or the reason for its absence goes to standard error.
 */
#include "printConfigMap.h"

#include <qem-daq/options/ConfigNameCheck.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

// A failure becomes a line of the returned text, so a caller cannot tell it from a listing except
// by reading it.
QString configMapText(const QString &path)
{
    QString text;
    QTextStream out(&text);
    if (path.isEmpty()) {
        out << "Configuration database: no data location, nothing stored\n";
        return text;
    }
    // Tested before opening, so that a database not yet made is reported as holding nothing and
    // not as unreadable.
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
        // Numbers are turned into strings first because only the all-string arg() call replaces
        // every marker in one pass; chained calls would substitute into a site or instance that
        // contains "%4".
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
        // With 5 versions of which 2 are whole, the line reads "5 version(s) (2 whole, 3 as
        // changes)"; calibration records leave that part out.
        out << QStringLiteral("  %1: %2, %3 version(s)%4, %5 bytes on disk, newest key %6 saved %7%8\n")
                   .arg(program, what, QString::number(s.versions), kept, QString::number(s.bytes),
                        QString::number(s.lastKey), s.lastSaved.toString(Qt::ISODate),
                        s.selected ? QStringLiteral(" [selected]") : QString());
    }
    return text;
}

// Every early return carries a null text, which is how the caller knows that only the description
// is to be printed.
PrintedVersion storedVersionText(const QString &path, const ConfigStore::Location &at,
                                 const qem::options::StoredVersionRequest &request)
{
    const QString name = QStringLiteral("configuration '%1'").arg(printableName(request.name));
    const QString keyText = request.key ? QStringLiteral(" with key %1").arg(*request.key) : QString();
    if (path.isEmpty())
        return {QByteArray(), QStringLiteral("Configuration database: no data location, nothing stored")};
    if (!QFileInfo::exists(path))
        return {QByteArray(), QStringLiteral("Configuration database %1: nothing stored (no such file)").arg(path)};
    ConfigStore store;
    const QString problem = store.openReadOnly(path);
    if (!problem.isEmpty())
        return {QByteArray(), QStringLiteral("Configuration database %1 cannot be read: %2").arg(path, problem)};
    std::optional<ConfigStore::Stored> version;
    // Stays 0 when no key is given, so the count of stored versions can appear only in the answer
    // to a request with a key.
    int versions = 0;
    if (request.key) {
        // A key may occur more than once, so the whole list is walked without stopping at the
        // first match.
        const QList<ConfigStore::Stored> all = store.configVersions(at, request.name);
        versions = all.size();
        for (const ConfigStore::Stored &stored : all)
            if (stored.key == *request.key)
                version = stored; // oldest first: the last one is the newest
    } else {
        version = store.latestConfig(at, request.name);
    }
    const QString program = QStringLiteral("%1 %2/%3").arg(at.kind.toString(), printableName(at.site),
                                                           printableName(at.instance));
    if (!version) {
        // Tells a wrong key from an unknown name: asking for key 7 where 3 versions have other
        // keys adds " (3 versions stored)".
        const QString stored = versions > 0 ? QStringLiteral(" (%1 versions stored)").arg(versions) : QString();
        return {QByteArray(), QStringLiteral("Configuration database %1: no version of %2%3 for %4%5")
                                  .arg(path, name, keyText, program, stored)};
    }
    const QString which = QStringLiteral("%1 (key %2, saved %3) of %4 in %5")
                              .arg(name, QString::number(version->key), version->savedAt.toString(Qt::ISODate), program, path);
    // A version can be found and still have no readable text, so its problem is tested before the
    // text is handed on.
    if (!version->problem.isEmpty())
        return {QByteArray(), QStringLiteral("Stored %1 cannot be read: %2").arg(which, version->problem)};
    return {version->text, QStringLiteral("Stored %1:").arg(which)};
}

void printConfigMap()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    if (options.printConfigVersion.isEmpty()) {
        QTextStream out(stdout);
        out << configMapText(ConfigStore::configuredPath());
        out.flush();
        return;
    }
    // The request was checked with the other options.
    QString error;
    const auto request = qem::options::parseStoredVersionRequest(options.printConfigVersion, &error);
    const auto location = ConfigStore::currentLocation(&error);
    // Both optionals are dereferenced only once both are known to hold a value; otherwise the
    // error text becomes the description.
    const PrintedVersion printed = request && location
        ? storedVersionText(ConfigStore::configuredPath(), *location, *request)
        : PrintedVersion{QByteArray(), QStringLiteral("Configuration database: nothing printed: %1").arg(error)};
    // Written and flushed ahead of the text, so that the description comes first when both streams
    // go to one terminal.
    std::fputs(qPrintable(printed.description + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
    // The text as stored, byte for byte, then a line end.
    if (!printed.text.isNull()) {
        // Written by length, so zero bytes do not cut it short and no text codec alters it. An
        // empty text that is not null still gets its line end.
        std::fwrite(printed.text.constData(), 1, size_t(printed.text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
