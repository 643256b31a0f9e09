/*
 * Maps a program kind to its lower-case text; a value without a case, Unknown included, becomes
 * "module" plus its decimal number, so 0 gives "module0".
 */
#include "DaqModule.h"

std::string DaqModule::toStdString() const
{
    switch (m_value) {
    case KivraProgram: return "kivra";
    case WoxGixProgram: return "wox-gix";
    case WoxKibProgram: return "wox-kib";
    case Hov16veProgram: return "hov16ve";
    case Ovik2Program: return "ovik2";
    case YitKibProgram: return "yit-kib";
    default: return "module" + std::to_string(m_value);
    }
}
