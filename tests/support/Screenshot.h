#pragma once
// Saves what a widget shows as <test binary dir>/screenshots/<program>/<name>.png, for a person to
// look at after the run.

#include <QString>

class QWidget;

bool saveScreenshot(QWidget *widget, const QString &program, const QString &name);
