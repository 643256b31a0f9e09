/*
 * Switches the box to base 16 for display and typing; its value and range stay as they are.
 */
#include "showHexadecimal.h"

#include <QSpinBox>

void showHexadecimal(QSpinBox *box)
{
    box->setDisplayIntegerBase(16);
    box->setPrefix(QStringLiteral("0x"));
}
