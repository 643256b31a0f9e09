#pragma once

#include <QList>

class QWidget;

// The widget itself first, then every widget below it, depth first in child order; empty for null.
QList<QWidget *> listChildWidgetsRecursive(QWidget *widget);
