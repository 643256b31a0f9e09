#pragma once
// The configuration store as the dispatcher and the configuration manager see it. It loads the
// selected configuration at start, delivers it once the wiring is done (scheduleFirstDelivery(),
// queued), and from then on keeps every configuration committed to it.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigIndexName.h>
#include <lib-common/ConfigKey.h>

#include <QObject>
#include <QStringList>

class AbstractConfigDb : public QObject
{
    Q_OBJECT

public:
    explicit AbstractConfigDb(QObject *parent = nullptr);
    ~AbstractConfigDb() override;

    // Queues the first delivery for a later pass of the event loop; the router calls it once the
    // wiring is done. Calling it again, or after the delivery, does nothing more.
    void scheduleFirstDelivery();
    // The program ends before it runs (no run control): a first delivery queued is not made, so
    // nothing moves the state machine on the way out.
    void dropFirstDelivery() { m_dropped = true; }
    bool isDelivered() const { return m_delivered; }

    // What an operator must know of the store, empty when all is well: that edits are not kept
    // (a read-only or damaged file, an in-memory store), or the last version that could not be
    // written.
    QString storeWarning() const { return m_storeWarning; }
    // What an operator must know of the configuration held when it is not the newest stored one
    // (a newer version cannot be read), until a new version is stored; empty otherwise.
    QString versionWarning() const { return m_versionWarning; }
    // The stored version the configuration held is, as `--print-config NAME/KEY` finds it in the
    // file ("default/2"); empty while what is held is kept nowhere the operator can find it again
    // (an edit a read-only store does not keep, an in-memory store, nothing delivered yet).
    QString heldVersion() const { return m_heldVersion; }

    // The selected configuration.
    virtual ConfigIndexName configSelector() const = 0;
    // The names stored for this program (the selected one always among them), sorted.
    virtual QStringList configurationNames() const = 0;
    // Stores the current configuration under `name` (a new version when the name exists); returns
    // an error text, empty on success. The selection does not change.
    virtual QString saveCurrentAs(const QString &name) = 0;
    // Deletes every stored version of `name`; the selected configuration cannot be deleted.
    // Returns an error text, empty on success.
    virtual QString removeConfiguration(const QString &name) = 0;
    // How many versions of `name` are stored; -1 when the store cannot tell.
    virtual int versionCount(const QString &name) const = 0;

public slots:
    // The first delivery, once: announces the selection and hands the loaded configuration over.
    void deliver();
    // A committed configuration; stored from the first delivery on.
    virtual void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config) = 0;
    // A new selection: the store switches to it and hands its configuration over.
    virtual void configSelectorChanged(const ConfigIndexName &selector) = 0;

signals:
    // A configuration the store hands over (after a selection switch).
    void configChanged(const BaseDeviceAppConfig &config) const;
    // The first delivery, which the dispatcher commits even when nothing changed.
    void configDelivered(const BaseDeviceAppConfig &config) const;
    void switch_to_config(const ConfigIndexName &selector) const;
    // The stored names changed (saved, deleted, or a new name selected).
    void configurationListChanged(const QStringList &names) const;
    void storeWarningChanged(const QString &warning) const;
    void versionWarningChanged(const QString &warning) const;
    void heldVersionChanged(const QString &version) const;

protected:
    void setStoreWarning(const QString &warning);
    void setVersionWarning(const QString &warning);
    void setHeldVersion(const QString &version);
    // Called once by deliver(), after isDelivered() became true.
    virtual void doFirstDelivery() = 0;

private:
    QString m_storeWarning;
    QString m_versionWarning;
    QString m_heldVersion;
    bool m_delivered = false;
    bool m_deliveryQueued = false;
    bool m_dropped = false;
};
