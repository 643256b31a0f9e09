#pragma once
// The stamp of one committed configuration; -1 when there is none.

#include <QMetaType>

using ConfigKey = qint32;
