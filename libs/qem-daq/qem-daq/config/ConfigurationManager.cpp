/*
 * Passes the operator's requests to the store and keeps the selector last heard of. Selecting or
 * saving does not set m_selector: both emit switch_to_config, and the new value arrives through
 * configSelectorChanged(). Errors come back as texts, and without a store each request ends early.
 */
#include "ConfigurationManager.h"

#include <qem-daq/options/ConfigNameCheck.h>

ConfigurationManager::ConfigurationManager(QObject *parent) : QObject(parent) {}

ConfigurationManager::~ConfigurationManager() = default;

void ConfigurationManager::setConfigDb(AbstractConfigDb *db)
{
    if (m_db == db)
        return;
    // Otherwise list changes of the previous store would still be passed on.
    disconnect(m_listConnection);
    m_db = db;
    if (!db)
        return;
    m_listConnection = connect(db, &AbstractConfigDb::configurationListChanged, this,
                               &ConfigurationManager::configurationListChanged);
    // Only a missing selector is taken from the store; one already known survives a change of
    // store.
    if (!m_selector) {
        m_selector = db->configSelector();
        emit currentSelectorChanged(*m_selector);
    }
    emit configurationListChanged(db->configurationNames());
}

QStringList ConfigurationManager::configurationNames() const
{
    return m_db ? m_db->configurationNames() : QStringList();
}

ConfigIndexName ConfigurationManager::selectorFor(const QString &name) const
{
    // A name alone is no selector: the program index comes from the current selection, else from
    // the store, else it is the default one.
    const ProgramIndex index = m_selector ? m_selector->programIndex
                                          : (m_db ? m_db->configSelector().programIndex : ProgramIndex());
    return ConfigIndexName(index, ConfigurationName(name));
}

QString ConfigurationManager::selectConfiguration(const QString &name)
{
    if (!m_db)
        return QStringLiteral("No configuration store");
    if (!configurationNames().contains(name))
        return QStringLiteral("No configuration '%1' is stored").arg(printableName(name));
    const ConfigIndexName selector = selectorFor(name);
    // Already selected counts as success, without a signal, so this call does not load the
    // configuration again.
    if (m_selector && *m_selector == selector)
        return QString();
    emit switch_to_config(selector);
    return QString();
}

QString ConfigurationManager::saveConfigurationAs(const QString &name)
{
    if (!m_db)
        return QStringLiteral("No configuration store");
    const QString problem = configNameError(name);
    if (!problem.isEmpty())
        return QStringLiteral("Invalid configuration name '%1': %2").arg(printableName(name), problem);
    const QString error = m_db->saveCurrentAs(name);
    if (!error.isEmpty())
        return error;
    // Emitted only after the save succeeded, so that subscribers can find the name in the store.
    // Unlike selectConfiguration(), this also signals when the name is already the selected one.
    emit switch_to_config(selectorFor(name));
    return QString();
}

QString ConfigurationManager::deleteConfiguration(const QString &name)
{
    if (!m_db)
        return QStringLiteral("No configuration store");
    return m_db->removeConfiguration(name);
}

int ConfigurationManager::versionCount(const QString &name) const
{
    return m_db ? m_db->versionCount(name) : -1;
}

void ConfigurationManager::configSelectorChanged(const ConfigIndexName &selector)
{
    // A repeated selector ends here, which keeps a selection that is echoed back from going round
    // again.
    if (m_selector && *m_selector == selector)
        return;
    // Set before the signal, so that a slot calling currentSelector() gets the new value.
    m_selector = selector;
    emit currentSelectorChanged(selector);
}
