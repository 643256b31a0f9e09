#pragma once
// The program kind, a 32-bit value; each program of the family sets its own in Globals first thing.

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>

class DaqModule
{
public:
    enum Value : qint32 {
        Unknown = 0,
        KivraProgram = 1,
        WoxGixProgram = 16,
        WoxKibProgram = 17,
        Hov16veProgram = 18,
        Ovik2Program = 28,
        YitKibProgram = 29,
    };

    constexpr DaqModule() = default;
    constexpr DaqModule(Value v) : m_value(v) {}
    constexpr explicit DaqModule(qint32 v) : m_value(v) {}

    constexpr qint32 value() const { return m_value; }
    constexpr operator qint32() const { return m_value; }

    // The kind's text ("hov16ve", "ovik2", ...); "module<N>" for a value without a name.
    std::string toStdString() const;
    QString toString() const { return QString::fromStdString(toStdString()); }

private:
    qint32 m_value = Unknown;
};

Q_DECLARE_METATYPE(DaqModule)
