#include "ReadoutAppConfigDb.h"

#include <qem-daq/options/ConfigNameCheck.h>
#include "JsonReader.h"

#include <lib-common/Globals.h>
#include <lib-common/ValueJson.h>
#include <qem-daq/options/FrameworkOptionParsing.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/RecordJson.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

namespace {

// The flags a run start sets and a stop clears, beyond those set by default (the run-control
// trigger's run enable is on in a fresh document).
bool savedDuringRun(const BaseDeviceAppConfig &config)
{
    if (config.commonConfig.run || config.commonConfig.runEn)
        return true;
    for (const ModularDeviceConfig &entry : config.deviceConfigs)
        if (entry.run || entry.runEn)
            return true;
    return false;
}

} // namespace

ReadoutAppConfigDb::ReadoutAppConfigDb(QObject *parent) : AbstractConfigDb(parent)
{
    QString problem;
    const auto location = ConfigStore::currentLocation(&problem);
    m_location = location.value_or(ConfigStore::Location{Globals::instance().daqModule, QStringLiteral("local"),
                                                         QStringLiteral("default")});
    QString name = FrameworkOptions::instance().configName;
    if (problem.isEmpty() && !name.isEmpty()) {
        const QString nameProblem = configNameError(name);
        if (!nameProblem.isEmpty()) {
            problem = QStringLiteral("invalid configuration name '%1': %2").arg(printableName(name), nameProblem);
            name.clear();
        }
    }
    // Reported on the store's thread; the warning belongs to this object's.
    m_store.setWriteFailureHandler([this](const QString &text) {
        QMetaObject::invokeMethod(this, [this, text] { writeFailed(text); }, Qt::QueuedConnection);
    });
    // Another store of the process (the calibration store) found the file damaged.
    m_store.setDamageHandler([this] { showStoreState(); });
    if (problem.isEmpty()) {
        m_store.open(ConfigStore::configuredPath());
    } else {
        qCritical().noquote() << QStringLiteral("Configuration store: %1. Starting with an in-memory store.")
                                     .arg(problem);
        m_store.openInMemory();
    }
    if (name.isEmpty()) {
        name = m_store.selection(m_location).value_or(QStringLiteral("default"));
        const QString storedProblem = configNameError(name);
        if (!storedProblem.isEmpty()) {
            qCritical().noquote() << QStringLiteral("Stored selection '%1' is not a valid name: %2; using \"default\"")
                                         .arg(printableName(name), storedProblem);
            name = QStringLiteral("default");
        }
    }
    m_names = m_store.configNames(m_location);
    setName(name);
    // Without a stored version the defaults are delivered, and they switch the RC trigger's run
    // enable on: taken as a stored document is, with every run flag cleared.
    m_current.clearRunFlags();
    bool nothingRead = false;
    const QString readFailure = loadSelected(name, &nothingRead);
    if (nothingRead) {
        // Nothing of the file can be read: the session goes on without it.
        m_store.abandonFile(QStringLiteral("no version of configuration '%1' can be read (%2)")
                                .arg(printableName(name), readFailure));
        m_names.clear();
        setVersionWarning(QString());
    } else if (!readFailure.isEmpty() && !m_store.isDamaged()) {
        // Damaged where the check at opening does not look: nothing more is written into it.
        m_store.useDamaged(readFailure);
    }
    showStoreState();
    showHeldVersion(m_lastStored && *m_lastStored == m_current);
    // A file that could not be opened is named as the one left alone: what loaded is in memory.
    const QString from = m_store.isPersistent()
        ? m_store.path()
        : (m_store.path().isEmpty() ? QStringLiteral("the in-memory store")
                                    : QStringLiteral("the in-memory store (%1 is not used)").arg(m_store.path()));
    qInfo().noquote() << QStringLiteral("Loaded configuration '%1' (key %2) from %3")
                             .arg(name, QString::number(m_currentKey), from);

    // A clean exit keeps every committed version, also when this object is never destroyed: it
    // waits a bounded time for a busy file, then names what is not stored.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_store.finishWrites(); });
}

ReadoutAppConfigDb::~ReadoutAppConfigDb() = default;

QString ReadoutAppConfigDb::loadSelected(const QString &name, bool *nothingRead)
{
    const Loaded loaded = readLatest(name);
    // A damaged file that yields no version is not read at all.
    const QString failure = !loaded.error.isEmpty() ? loaded.error
        : m_store.isDamaged() && loaded.skipped ? m_store.damage()
                                                : QString();
    if (nothingRead)
        *nothingRead = !loaded.version && !failure.isEmpty();
    if (!loaded.version) {
        m_lastStored.reset();
        setVersionWarning(loaded.skipped ? tr("Defaults shown: no stored version of '%1' can be read").arg(name)
                                         : QString());
        return failure;
    }
    m_current = loaded.version->first;
    m_currentKey = loaded.version->second;
    m_lastStored = m_current;
    m_lastStoredKey = m_currentKey;
    // Named as the operator finds it again (keys repeat across sessions; --print-config NAME/KEY
    // takes the newest stored under KEY, which this one is).
    const QString version = qem::options::storedVersionName(name, m_currentKey);
    if (loaded.skipped == 0)
        setVersionWarning(QString());
    else if (loaded.skipped == 1)
        setVersionWarning(tr("Version '%1' loaded: the newest stored version cannot be read").arg(version));
    else
        setVersionWarning(tr("Version '%1' loaded: the %2 newest stored versions cannot be read")
                              .arg(version)
                              .arg(loaded.skipped));
    // No board starts from a stored document: every run flag is cleared, also the RC trigger's run
    // enable that a version stored from the defaults still carries.
    if (savedDuringRun(m_current))
        qWarning().noquote() << QStringLiteral("Stored configuration '%1' (key %2) was saved during a run; its run "
                                               "flags are cleared")
                                    .arg(printableName(name), QString::number(m_currentKey));
    m_current.clearRunFlags();
    return failure;
}

void ReadoutAppConfigDb::showStoreState()
{
    if (!m_store.isPersistent())
        setStoreWarning(tr("In-memory store: stored configurations not used, changes are not kept"));
    else if (m_store.isDamaged())
        setStoreWarning(tr("Damaged store: newest readable version shown, changes are not kept"));
    else if (m_store.isReadOnly())
        setStoreWarning(tr("Read-only store: changes are not kept"));
}

void ReadoutAppConfigDb::showHeldVersion(bool stored)
{
    // Versions of an in-memory store are found nowhere after the session.
    setHeldVersion(stored && m_lastStored && m_store.isPersistent() ? qem::options::storedVersionName(programConfigIndex.configIndexName.configName.name(),
                                                          m_lastStoredKey)
                        : QString());
}

void ReadoutAppConfigDb::writeFailed(const QString &text)
{
    // A damaged store stays said as such: the versions it gives up are named in the log.
    if (m_store.isDamaged()) {
        showStoreState();
        return;
    }
    // The version is tried again until it is stored; an empty text says it is.
    setStoreWarning(text);
}

void ReadoutAppConfigDb::setName(const QString &name)
{
    programConfigIndex.programType = m_location.kind;
    programConfigIndex.configIndexName =
        ConfigIndexName(ProgramIndex(m_location.site, m_location.instance), ConfigurationName(name));
}

ReadoutAppConfigDb::Loaded ReadoutAppConfigDb::readLatest(const QString &name) const
{
    BaseDeviceAppConfig config;
    const ConfigStore::Readable readable =
        m_store.newestReadable(m_location, name, false, QStringLiteral("configuration '%1'").arg(name),
                               [&config](const QByteArray &text) {
                                   config = BaseDeviceAppConfig(); // nothing left of a version skipped
                                   return JsonReader::readRecord(text, config);
                               });
    if (!readable.error.isEmpty())
        qCritical().noquote() << QStringLiteral("Configuration database '%1': reading configuration '%2' failed: %3%4")
                                     .arg(m_store.path(), printableName(name), readable.error,
                                          readable.found == 0
                                              ? QString()
                                              : QStringLiteral(" (%1 versions still found)").arg(readable.found));
    Loaded result;
    result.skipped = readable.skipped;
    result.error = readable.error;
    if (readable.stored) {
        config.removeInvalidEntries();
        result.version = std::make_pair(config, readable.stored->key);
    }
    return result;
}

bool ReadoutAppConfigDb::store(const QString &name, ConfigKey key, const BaseDeviceAppConfig &config)
{
    if (m_store.isReadOnly())
        return false;
    // The text is made on the store's thread, from a copy that shares the document's data.
    m_store.queueConfig(m_location, name, key, [config] { return appConfigToJsonText(config); });
    if (name == programConfigIndex.configIndexName.configName.name())
        setVersionWarning(QString());
    if (!m_names.contains(name)) {
        m_names.append(name);
        m_names.sort();
        emit configurationListChanged(configurationNames());
    }
    return true;
}

void ReadoutAppConfigDb::doFirstDelivery()
{
    const QString name = programConfigIndex.configIndexName.configName.name();
    if (!m_store.isReadOnly())
        m_store.setSelection(m_location, name);
    emit switch_to_config(programConfigIndex.configIndexName);
    emit configDelivered(m_current);
}

void ReadoutAppConfigDb::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config)
{
    // Until its own delivery the dispatcher holds a configuration that did not come from here.
    if (!isDelivered())
        return;
    m_current = config;
    m_currentKey = key;
    bool stored = m_lastStored && *m_lastStored == config;
    if (!stored && store(programConfigIndex.configIndexName.configName.name(), key, config)) {
        m_lastStored = config;
        m_lastStoredKey = key;
        stored = true;
    }
    showHeldVersion(stored);
}

void ReadoutAppConfigDb::configSelectorChanged(const ConfigIndexName &selector)
{
    const ProgramIndex own(m_location.site, m_location.instance);
    if (selector.programIndex != own) {
        qWarning().noquote() << QStringLiteral("Configuration selection %1 is for another program index than %2/%3; "
                                               "ignored")
                                    .arg(printableName(selector.toString()), own.siteName, own.instanceName);
        return;
    }
    const QString name = selector.configName.name();
    const QString problem = configNameError(name);
    if (!problem.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Configuration selection refused: invalid name '%1': %2")
                                    .arg(printableName(name), problem);
        return;
    }
    if (name == programConfigIndex.configIndexName.configName.name())
        return;

    setName(name);
    if (m_names.contains(name)) {
        // A read that fails now: the file is not written from here on.
        const QString readFailure = loadSelected(name);
        if (!readFailure.isEmpty() && !m_store.isDamaged()) {
            m_store.useDamaged(readFailure);
            showStoreState();
        }
    } else {
        // A new name starts from the configuration held.
        m_lastStored.reset();
        if (isDelivered() && store(name, m_currentKey, m_current)) {
            m_lastStored = m_current;
            m_lastStoredKey = m_currentKey;
        }
    }
    showHeldVersion(m_lastStored && *m_lastStored == m_current);
    qInfo().noquote() << QStringLiteral("Configuration '%1' selected").arg(printableName(selector.toString()));
    if (!isDelivered())
        return;
    if (!m_store.isReadOnly())
        m_store.setSelection(m_location, name);
    emit configChanged(m_current);
}

QStringList ReadoutAppConfigDb::configurationNames() const
{
    QStringList names = m_names;
    const QString selected = programConfigIndex.configIndexName.configName.name();
    if (!names.contains(selected)) {
        names.append(selected);
        names.sort();
    }
    return names;
}

QString ReadoutAppConfigDb::saveCurrentAs(const QString &name)
{
    const QString problem = configNameError(name);
    if (!problem.isEmpty())
        return QStringLiteral("Invalid configuration name '%1': %2").arg(printableName(name), problem);
    if (m_store.isReadOnly())
        return QStringLiteral("The configuration store is read-only: '%1' cannot be stored").arg(name);
    // An operator's action: written at once, so that its answer is the file's.
    if (!m_store.insertConfig(m_location, name, m_currentKey, appConfigToJsonText(m_current)))
        return QStringLiteral("The configuration could not be stored as '%1'").arg(name);
    if (!m_names.contains(name)) {
        m_names.append(name);
        m_names.sort();
        emit configurationListChanged(configurationNames());
    }
    if (name == programConfigIndex.configIndexName.configName.name()) {
        m_lastStored = m_current;
        m_lastStoredKey = m_currentKey;
        setVersionWarning(QString());
        showHeldVersion(true);
    }
    return QString();
}

QString ReadoutAppConfigDb::removeConfiguration(const QString &name)
{
    const QString problem = configNameError(name);
    if (!problem.isEmpty())
        return QStringLiteral("Invalid configuration name '%1': %2").arg(printableName(name), problem);
    if (name == programConfigIndex.configIndexName.configName.name())
        return QStringLiteral("The selected configuration '%1' cannot be deleted").arg(name);
    if (m_store.isReadOnly())
        return QStringLiteral("The configuration store is read-only: '%1' cannot be deleted").arg(name);
    const int removed = m_store.removeConfig(m_location, name);
    if (removed < 0)
        return QStringLiteral("The configuration '%1' could not be deleted").arg(name);
    if (removed == 0)
        return QStringLiteral("No configuration '%1' is stored").arg(name);
    m_names.removeAll(name);
    qInfo().noquote() << QStringLiteral("Configuration '%1' deleted with its %2 stored version%3")
                             .arg(name)
                             .arg(removed)
                             .arg(removed == 1 ? QString() : QStringLiteral("s"));
    emit configurationListChanged(configurationNames());
    return QString();
}

int ReadoutAppConfigDb::versionCount(const QString &name) const
{
    if (!configNameError(name).isEmpty())
        return -1;
    return m_store.configVersionCount(m_location, name);
}
