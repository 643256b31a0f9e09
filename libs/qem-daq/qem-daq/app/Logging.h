#pragma once
// Log output of every program: Qt's message logger with time, level, category, file:line and
// function. QT_MESSAGE_PATTERN in the environment overrides the pattern.

#include <QString>

namespace qem::logging {

// The pattern installed by setupLogging().
QString defaultMessagePattern();

// Installs the default pattern (QT_MESSAGE_PATTERN, when set, still wins).
void setupLogging();

} // namespace qem::logging
