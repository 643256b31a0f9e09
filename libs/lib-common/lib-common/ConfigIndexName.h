#pragma once
// The names under which a program's configurations are stored: the program index (site and
// instance) and the configuration's own name. Empty names stand for "local" and "default".

#include "FieldList.h"

#include <QMetaType>
#include <QString>

struct ProgramIndex
{
    QString siteName;
    QString instanceName;

    ProgramIndex() { unify(); }
    ProgramIndex(const QString &site, const QString &instance) : siteName(site), instanceName(instance) {}

    // Fills empty names with their defaults, instance first; a non-empty name is never changed.
    void unify()
    {
        if (instanceName.isEmpty())
            instanceName = QStringLiteral("default");
        if (siteName.isEmpty())
            siteName = QStringLiteral("local");
    }

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(ProgramIndex, siteName), QEM_FIELD(ProgramIndex, instanceName));
    }
};

inline bool operator==(const ProgramIndex &a, const ProgramIndex &b)
{
    return a.siteName == b.siteName && a.instanceName == b.instanceName;
}
inline bool operator!=(const ProgramIndex &a, const ProgramIndex &b)
{
    return !(a == b);
}

class ConfigurationName
{
public:
    ConfigurationName() : m_name(QStringLiteral("default")) {}
    ConfigurationName(const QString &name) : m_name(name.isEmpty() ? QStringLiteral("default") : name) {}

    const QString &name() const { return m_name; }
    operator const QString &() const { return m_name; }
    bool isEmpty() const { return m_name.isEmpty(); }

private:
    friend struct ConfigIndexName;
    QString m_name;
};

inline bool operator==(const ConfigurationName &a, const ConfigurationName &b)
{
    return a.name() == b.name();
}
inline bool operator!=(const ConfigurationName &a, const ConfigurationName &b)
{
    return !(a == b);
}

struct ConfigIndexName
{
    ProgramIndex programIndex;
    ConfigurationName configName;

    ConfigIndexName(const ProgramIndex &index = ProgramIndex(),
                    const ConfigurationName &name = ConfigurationName(QStringLiteral("default")))
        : programIndex(index), configName(name)
    {
        // Only a program index with both names empty is replaced; one empty name stays empty.
        if (programIndex.siteName.isEmpty() && programIndex.instanceName.isEmpty())
            programIndex = ProgramIndex();
        if (configName.isEmpty())
            configName = ConfigurationName(QStringLiteral("default"));
    }

    QString toString() const
    {
        return QStringLiteral("%1/%2/%3").arg(programIndex.siteName, programIndex.instanceName, configName.name());
    }
};

inline bool operator==(const ConfigIndexName &a, const ConfigIndexName &b)
{
    return a.programIndex == b.programIndex && a.configName == b.configName;
}
inline bool operator!=(const ConfigIndexName &a, const ConfigIndexName &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(ProgramIndex)
Q_DECLARE_METATYPE(ConfigurationName)
Q_DECLARE_METATYPE(ConfigIndexName)
