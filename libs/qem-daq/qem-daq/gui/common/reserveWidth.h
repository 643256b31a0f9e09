#pragma once
// Sizes a label once for the widest of the texts it can take, so the window around it keeps its
// width while the label's value changes.

#include <QStringList>

class QLabel;

void reserveWidth(QLabel *label, const QStringList &widest);
