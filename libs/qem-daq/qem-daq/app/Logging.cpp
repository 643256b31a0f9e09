#include "Logging.h"

#include <QtGlobal>

namespace qem::logging {

QString defaultMessagePattern()
{
    return QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{type} [%{category}] %{file}:%{line} %{function}: "
                          "%{message}");
}

void setupLogging()
{
    // Qt gives QT_MESSAGE_PATTERN precedence over qSetMessagePattern by itself.
    qSetMessagePattern(defaultMessagePattern());
}

} // namespace qem::logging
