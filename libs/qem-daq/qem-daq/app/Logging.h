#pragma once
// Log output of every program: one line per message on stderr with time, level, category, file:line
// and function. The time is local, ISO 8601 with its offset from UTC ("2024-05-01T12:00:00.123+02:00").
// Info and above are logged; --verbose (setVerbose) or QT_LOGGING_RULES turn debug lines on.
// QT_MESSAGE_PATTERN in the environment replaces the whole line, time included.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace qem::logging {

// The pattern installed by setupLogging(): everything of a line after its time.
QString defaultMessagePattern();

// `time` as a log line begins: local time in ISO 8601 with milliseconds and the offset from UTC.
QString timeStamp(const QDateTime &time);

// A source file's name as log lines give it: its path inside the source tree ("hov16ve/HovCore.cpp")
// when `file` lies in sourceDir (absolute, or relative to binaryDir as the compiler may have been given
// it); otherwise `file` unchanged.
QString sourcePath(const QString &file, const QString &sourceDir, const QString &binaryDir);

// A whole log line as the installed handler writes it (without the line end); the file is given by
// its path inside this build's source tree.
QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installs the pattern, the handler and the default level (info and above). Rules in
// QT_LOGGING_RULES still win over the level, as Qt gives them precedence.
void setupLogging();

// Debug lines on (true) or back to info and above.
void setVerbose(bool verbose);

} // namespace qem::logging
