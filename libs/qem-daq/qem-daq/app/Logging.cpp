/*
 * Formats Qt log messages into single stderr lines and installs the handler that prints them. The
 * installed handler writeLine gets its text from formatLine, which shortens the file name through
 * sourcePath, lets Qt apply the message pattern and puts the time in front. setupLogging installs
 * pattern and handler and then sets the quiet level, so a setVerbose(true) made before it is
 * undone.
 */
#include "Logging.h"

#include <QByteArray>
#include <QDir>
#include <QLoggingCategory>

#include <cstdio>

#ifndef QEM_SOURCE_DIR
#define QEM_SOURCE_DIR ""
#endif
#ifndef QEM_BINARY_DIR
#define QEM_BINARY_DIR ""
#endif

namespace qem::logging {

namespace {

// Qt's own categories keep their defaults either way: their debug lines are for Qt's developers.
constexpr char quietRules[] = "*.debug=false";
// Qt applies the last rule that matches, so the qt.* line has to follow the general one.
constexpr char verboseRules[] = "*.debug=true\nqt.*.debug=false";

void writeLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = (formatLine(type, context, message) + QLatin1Char('\n')).toLocal8Bit();
    // One write per line: lines of several threads do not mix.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString defaultMessagePattern()
{
    return QStringLiteral("%{type} [%{category}] %{file}:%{line} %{function}: %{message}");
}

QString timeStamp(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // Qt prints the offset in ISO text only for a time that carries one explicitly; plain local
    // time would come out without "+02:00".
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString sourcePath(const QString &file, const QString &sourceDir, const QString &binaryDir)
{
    if (sourceDir.isEmpty() || file.isEmpty())
        return file;
    // With binaryDir "/w/build" and sourceDir "/w/src", "../src/a/B.cpp" becomes "/w/src/a/B.cpp"
    // here and "a/B.cpp" below.
    const QString absolute = QDir::isAbsolutePath(file) || binaryDir.isEmpty()
        ? QDir::cleanPath(file)
        : QDir::cleanPath(binaryDir + QLatin1Char('/') + file);
    // The closing slash keeps "/w/src2/x.cpp" from passing as a file inside "/w/src".
    const QString root = QDir::cleanPath(sourceDir) + QLatin1Char('/');
    return absolute.startsWith(root) ? absolute.mid(root.size()) : file;
}

QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray file = context.file ? sourcePath(QString::fromUtf8(context.file), QStringLiteral(QEM_SOURCE_DIR),
                                                      QStringLiteral(QEM_BINARY_DIR))
                                               .toUtf8()
                                         : QByteArray();
    // The context keeps only a pointer into `file`, which must therefore live until the message is
    // formatted.
    const QMessageLogContext inTree(context.file ? file.constData() : nullptr, context.line, context.function,
                                    context.category);
    const QString text = qFormatLogMessage(type, inTree, message);
    // A pattern of the environment is the whole line.
    if (qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN"))
        return text;
    return timeStamp(QDateTime::currentDateTime()) + QLatin1Char(' ') + text;
}

void setupLogging()
{
    // Qt gives QT_MESSAGE_PATTERN precedence over qSetMessagePattern by itself.
    qSetMessagePattern(defaultMessagePattern());
    qInstallMessageHandler(writeLine);
    setVerbose(false);
}

void setVerbose(bool verbose)
{
    QLoggingCategory::setFilterRules(QLatin1String(verbose ? verboseRules : quietRules));
}

} // namespace qem::logging
