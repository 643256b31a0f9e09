#pragma once
// QHostAddress travels in the host-address signals, queued where board objects live in other
// threads. Declared once here; every header whose signals carry it includes this one.

#include <QHostAddress>
#include <QMetaType>

Q_DECLARE_METATYPE(QHostAddress)
