// The subscription templates: which links they make, what they send at once, what they log.

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

#include <QSignalSpy>
#include <QtTest>

namespace {

// The serial keeps one test's document distinct from another's, and the enabled board sets it
// apart from a default-constructed one, so the equality checks can tell which document arrived.
BaseDeviceAppConfig documentWithBoard(quint64 serial)
{
    BaseDeviceAppConfig doc;
    doc.findDevice(DeviceIndex(0xD8, serial)).enabled = true;
    return doc;
}

} // namespace

class Subscriber : public QObject
{
    Q_OBJECT

public:
    // Deliveries in arrival order; the tests index into it, so a repeated delivery must be
    // appended, not merged.
    QList<QPair<ConfigKey, BaseDeviceAppConfig>> received;
    // Plays the part of a subscriber that changes the configuration itself: the signal reaches the
    // dispatcher only through the link subscribeConfig makes.
    void edit(const BaseDeviceAppConfig &config) { emit configChanged(config); }

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config) { received.append({key, config}); }
};

// Slots and signals declared with values, and a second setConfig beside the one linked.
class ValueSubscriber : public QObject
{
    Q_OBJECT

public:
    QList<ConfigKey> keys;
    // Counts calls of the one-argument overload; it must stay 0, since the dispatcher should never
    // be linked to that one.
    int otherCalls = 0;
    void edit(const BaseDeviceAppConfig &config) { emit configChanged(config); }
    // Shares the slot's name, so a bare &ValueSubscriber::setConfig is ambiguous and the template
    // has to select the overload by its argument types.
    void setConfig(const ModularDeviceConfig &) { ++otherCalls; }

signals:
    void configChanged(BaseDeviceAppConfig config) const;

public slots:
    // Taking the arguments by value gives this slot a different member-pointer type from
    // Subscriber's, so the template cannot insist on const references.
    void setConfig(ConfigKey key, BaseDeviceAppConfig) { keys.append(key); }
};

class SelectorSubscriber : public QObject
{
    Q_OBJECT

public:
    QList<ConfigIndexName> received;
    void select(const ConfigIndexName &selector) { emit switch_to_config(selector); }

signals:
    void switch_to_config(const ConfigIndexName &selector) const;

public slots:
    virtual void configSelectorChanged(const ConfigIndexName &selector) { received.append(selector); }
};

class DerivedSelectorSubscriber : public SelectorSubscriber
{
    Q_OBJECT

public:
    int overrideCalls = 0;
    // Counts, then forwards to the base, so `received` fills as well and a test can check both the
    // override and the selector it was given.
    void configSelectorChanged(const ConfigIndexName &selector) override
    {
        ++overrideCalls;
        SelectorSubscriber::configSelectorChanged(selector);
    }
};

class CountingDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT

public:
    int overrideCalls = 0;
    // Counts the calls that arrive through virtual dispatch; forwarding keeps the real storing and
    // sending in place.
    void setConfig(const BaseDeviceAppConfig &config) override
    {
        ++overrideCalls;
        ReadoutAppConfigDispatcher::setConfig(config);
    }
};

class tst_ConfigSubscriptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
        qRegisterMetaType<ConfigKey>("ConfigKey");
        qRegisterMetaType<ConfigIndexName>("ConfigIndexName");
    }

    void subscribeConfigSendsAtOnceToEveryone()
    {
        ReadoutAppConfigDispatcher d;
        Subscriber early;
        d.subscribeConfig(&early);
        QCOMPARE(early.received.size(), 1);
        // Key -1 goes with the default document until the first setConfig, which makes it 0.
        QCOMPARE(early.received.at(0).first, ConfigKey(-1));
        QVERIFY(early.received.at(0).second == BaseDeviceAppConfig());

        const BaseDeviceAppConfig doc = documentWithBoard(1);
        d.setConfig(doc);
        QCOMPARE(early.received.size(), 2);

        Subscriber late;
        d.subscribeConfig(&late);
        QCOMPARE(late.received.size(), 1); // before subscribeConfig returned
        QCOMPARE(late.received.at(0).first, ConfigKey(0));
        QVERIFY(late.received.at(0).second == doc);
        // Subscribing sends to all links, not just the new one: early has one delivery from its
        // own subscription, a second from setConfig and a third from late's subscription.
        QCOMPARE(early.received.size(), 3); // the earlier subscriber hears it again
        QCOMPARE(early.received.at(2).first, ConfigKey(0));
        QCOMPARE(d.getConfigKey(), ConfigKey(0)); // no new key for a subscription
    }

    void subscriberEditsReachTheVirtualSetter()
    {
        CountingDispatcher d;
        Subscriber editor;
        Subscriber viewer;
        d.subscribeConfig(&editor);
        d.subscribeConfig(&viewer);
        const BaseDeviceAppConfig doc = documentWithBoard(2);
        editor.edit(doc);
        // The edit runs from editor's signal into the override, and from there out to both
        // subscribers. Exactly one call also shows that the echo back to editor does not start
        // another round.
        QCOMPARE(d.overrideCalls, 1);
        QVERIFY(viewer.received.last().second == doc);
        QCOMPARE(viewer.received.last().first, ConfigKey(0));
        QVERIFY(editor.received.last().second == doc);
    }

    void subscribeConfigPicksTheConfigurationOverloads()
    {
        ReadoutAppConfigDispatcher d;
        ValueSubscriber s;
        d.subscribeConfig(&s);
        QCOMPARE(s.keys, QList<ConfigKey>{-1});
        s.edit(documentWithBoard(3));
        QCOMPARE(s.keys, (QList<ConfigKey>{-1, 0}));
        QCOMPARE(s.otherCalls, 0);
    }

    void subscribeCSSendsNothingAndLinksBothWays()
    {
        ReadoutAppConfigDispatcher d;
        SelectorSubscriber manager;
        DerivedSelectorSubscriber core;
        // Watches the dispatcher's own signal, through which a selector from one subscriber is
        // passed on to the others.
        QSignalSpy relayed(&d, &BaseConfigDispatcher::switch_to_config);
        d.subscribeCS(&manager);
        // Subscribed through its base class, as a router holding a base pointer does: the
        // override must still be the slot reached.
        SelectorSubscriber *coreBase = &core;
        d.subscribeCS(coreBase);
        d.subscribeCS(coreBase); // unique links: a second subscription adds nothing
        QCOMPARE(relayed.count(), 0);
        QVERIFY(manager.received.isEmpty());
        QVERIFY(core.received.isEmpty());

        const ConfigIndexName selector(ProgramIndex(), ConfigurationName(QStringLiteral("beam")));
        manager.select(selector);
        QCOMPARE(relayed.count(), 1);
        // One entry despite two subscribeCS calls for core; a doubled link would have delivered
        // the selector twice.
        QCOMPARE(core.received, QList<ConfigIndexName>{selector});
        QCOMPARE(core.overrideCalls, 1);
        // The sender is linked both ways too, so it hears its own selection back.
        QCOMPARE(manager.received, QList<ConfigIndexName>{selector});
    }

    void subscriptionsAreLogged()
    {
        ReadoutAppConfigDispatcher d;
        Subscriber s;
        SelectorSubscriber cs;
        cs.setObjectName(QStringLiteral("selector"));
        d.subscribeConfig(&s);
        d.subscribeCS(&cs);
        d.logConnection(&s, QStringLiteral("CalConfig"), QStringLiteral("<->"));

        const auto log = d.connectionLog();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log.at(0).topic, QStringLiteral("AppConfig"));
        QCOMPARE(log.at(0).direction, QStringLiteral("<->"));
        QCOMPARE(log.at(0).receiver.data(), static_cast<QObject *>(&s));
        QCOMPARE(log.at(1).topic, QStringLiteral("ConfigIndexName"));
        QVERIFY(log.at(1).receiverName.contains(QStringLiteral("selector")));
        // The entry logged by hand is found by receiver and topic together. The next check shows
        // the same from the other side: cs is in the log, but under ConfigIndexName, so its
        // AppConfig count is 0.
        QCOMPARE(d.connectionCount(&s, QStringLiteral("CalConfig")), 1);
        QCOMPARE(d.connectionCount(&cs, QStringLiteral("AppConfig")), 0);
    }

    void logOutlivesReceiver()
    {
        ReadoutAppConfigDispatcher d;
        {
            Subscriber s;
            d.subscribeConfig(&s);
        }
        QCOMPARE(d.connectionLog().size(), 1);
        // The entry stays after its receiver is destroyed, with the pointer cleared, so a reader
        // of the log must check for null before using it.
        QVERIFY(d.connectionLog().at(0).receiver.isNull());
        d.setConfig(documentWithBoard(4)); // the gone subscriber is not called
    }
};

QTEST_GUILESS_MAIN(tst_ConfigSubscriptions)
#include "tst_ConfigSubscriptions.moc"
