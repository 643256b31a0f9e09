#pragma once
// A spin box of a register word in hexadecimal with a "0x" prefix, so that what the operator types
// ("50") reads as what is stored ("0x50", 80).

class QSpinBox;

void showHexadecimal(QSpinBox *box);
