#pragma once
// The rule for the names under which configurations are stored (site, instance, configuration
// name): not empty, at most 64 characters, no control characters, none of "/", "+" and "#"
// (they would split or widen the topics the names end up in).

#include <QString>

constexpr int maxConfigNameLength = 64;

// Empty when `name` may be used; otherwise why not, for the error message.
QString configNameError(const QString &name);

// `name` with control characters written as \xNN, for log lines and error texts.
QString printableName(const QString &name);
