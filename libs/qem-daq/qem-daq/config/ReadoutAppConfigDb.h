#pragma once
// The configuration store of a readout program: every committed configuration is kept, with its
// key and time, under (program kind, site, instance, configuration name); earlier versions stay.
// At start it loads the selected configuration (--config, else the last selection, else
// "default") and hands it over once the wiring is done; before that it stores nothing it receives,
// so the dispatcher's default configuration never replaces a stored one. The document it delivers
// never carries a run flag: a stored one (the process may have ended during a run) and the defaults
// (whose RC trigger run enable is on) alike are taken with their run flags cleared, so no board
// ever starts from it; the cleared document is the first one delivered and stored. A store that
// cannot be read at start is an error, never "nothing stored": the file is then given up (in
// memory) when no version can be read from it, and used read-only when only some can.

#include "AbstractConfigDb.h"
#include "ConfigStore.h"
#include "ProgramConfigIndex.h"

#include <optional>
#include <utility>

class ReadoutAppConfigDb : public AbstractConfigDb
{
    Q_OBJECT

public:
    // Opens the store that the command line names (--db, --simulate, --site, --instance, --config).
    explicit ReadoutAppConfigDb(QObject *parent = nullptr);
    ~ReadoutAppConfigDb() override;

    // The program kind and the selected configuration; programs read it for their identity.
    ProgramConfigIndex programConfigIndex;

    QString databasePath() const { return m_store.path(); }
    // False after an in-memory start (the file could not be used).
    bool isPersistent() const { return m_store.isPersistent(); }
    // The file is used, but edits are not kept.
    bool isReadOnly() const { return m_store.isReadOnly(); }
    // Waits until every committed version has been tried: written, or held back by a busy file
    // (it is tried again until it is written).
    void flush() const { m_store.flush(); }
    // The configuration held: the loaded one, then the last committed one.
    const BaseDeviceAppConfig &currentConfig() const { return m_current; }
    // Every stored version of `name`, oldest first.
    QList<ConfigStore::Stored> versions(const QString &name) const { return m_store.configVersions(m_location, name); }
    // Committed versions that gave way to a newer one before they were written (bursts of edits).
    quint64 supersededVersions() const { return m_store.supersededVersions(); }

    ConfigIndexName configSelector() const override { return programConfigIndex.configIndexName; }
    QStringList configurationNames() const override;
    QString saveCurrentAs(const QString &name) override;
    QString removeConfiguration(const QString &name) override;
    int versionCount(const QString &name) const override;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config) override;
    void configSelectorChanged(const ConfigIndexName &selector) override;

protected:
    void doFirstDelivery() override;

private:
    struct Loaded
    {
        std::optional<std::pair<BaseDeviceAppConfig, ConfigKey>> version;
        int skipped = 0;          // newer versions that could not be read
        QString error;            // the read of the stored versions failed (a damaged file)
    };
    // The newest readable version of `name`; unreadable versions are reported and skipped.
    Loaded readLatest(const QString &name) const;
    // Takes the newest readable version of `name` (and says in the window when it is not the
    // newest stored one). Returns SQLite's error when the stored versions could not all be read;
    // `nothingRead` is then set when no version of them could be.
    QString loadSelected(const QString &name, bool *nothingRead = nullptr);
    // The store's state, as the window shows it beside the configuration.
    void showStoreState();
    // The version held, named for the window while it is (`stored`) the one last stored in the file.
    void showHeldVersion(bool stored);
    // Stores a version (queued, written on the store's thread); false when nothing is stored.
    bool store(const QString &name, ConfigKey key, const BaseDeviceAppConfig &config);
    void setName(const QString &name);
    void writeFailed(const QString &text);

    ConfigStore m_store;
    ConfigStore::Location m_location;
    BaseDeviceAppConfig m_current;
    ConfigKey m_currentKey = -1; // the key m_current was committed under (-1: not committed here)
    std::optional<BaseDeviceAppConfig> m_lastStored; // the newest version stored under the selected name
    ConfigKey m_lastStoredKey = -1;                  // the key it is stored under
    QStringList m_names; // the stored names, sorted
};
