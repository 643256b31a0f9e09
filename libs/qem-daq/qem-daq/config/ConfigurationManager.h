#pragma once
// The operator's handling of stored configurations: list the names, select one, save the current
// configuration under a new name, delete one. The selection travels as switch_to_config through
// the dispatcher's selector link (subscribeCS) to the store and every other selector subscriber;
// listing, saving and deleting go to the store given with setConfigDb().

#include "AbstractConfigDb.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class ConfigurationManager : public QObject
{
    Q_OBJECT

public:
    explicit ConfigurationManager(QObject *parent = nullptr);
    ~ConfigurationManager() override;

    void setConfigDb(AbstractConfigDb *db);
    AbstractConfigDb *configDb() const { return m_db; }

    QStringList configurationNames() const;
    // The selection last heard of (from the store or the selector link).
    std::optional<ConfigIndexName> currentSelector() const { return m_selector; }

    // Each returns an error text, empty on success.
    QString selectConfiguration(const QString &name);
    QString saveConfigurationAs(const QString &name);
    QString deleteConfiguration(const QString &name);
    // How many versions of `name` are stored; -1 when unknown (no store, an error).
    int versionCount(const QString &name) const;

public slots:
    void configSelectorChanged(const ConfigIndexName &selector);

signals:
    void switch_to_config(const ConfigIndexName &selector) const;
    void configurationListChanged(const QStringList &names) const;
    void currentSelectorChanged(const ConfigIndexName &selector) const;

private:
    ConfigIndexName selectorFor(const QString &name) const;

    QPointer<AbstractConfigDb> m_db;
    QMetaObject::Connection m_listConnection;
    std::optional<ConfigIndexName> m_selector;
};
