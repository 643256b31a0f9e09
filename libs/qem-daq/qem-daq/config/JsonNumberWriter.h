#pragma once
// Numbers written exactly as Qt's compact JSON writer writes them (its shortest round-trip digits
// and its choice between plain and exponent form), directly into a character buffer: for messages
// with a million numbers, where building QJsonValues for them costs seconds.

#include <QByteArray>
#include <QtGlobal>

// The longest number written.
constexpr int jsonNumberMaxChars = 32;
// The writers copy in fixed-size blocks and may write this many characters past the returned end;
// a buffer needs that much room behind the last number.
constexpr int jsonWriteSlack = 48;

// Writes `value` at p and returns the end; "null" when it is not finite, as Qt does.
char *writeJsonNumber(char *p, double value);
char *writeJsonInteger(char *p, qint64 value);
char *writeJsonUnsigned(char *p, quint64 value);

void appendJsonNumber(QByteArray &out, double value);
