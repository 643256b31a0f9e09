/*
 * Collects the newest histograms of each board in pending and sends them from a single flush
 * timer. histUpdated stores a set and arms the timer when it is idle; flushHists asks
 * planHovHistFlush which boards are due, publishes those and re-arms for the rest. An entry stays
 * in pending after its publication, because its timer carries the time of the last one. State
 * changes bypass this queue and are passed on at once.
 */
#include "HovStatusPublisher.h"

#include "HovHistFlushPlan.h"
#include "HovHistMessage.h"
#include "HovSignalRouter.h"
#include "HovTopics.h"
#include "config/HovConfigDispatcher.h"

#include <lib-common/Globals.h>
#include <qem-daq/config/JsonTextWriter.h>
#include <qem-daq/publish/MessagePublisher.h>

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {

// Now, on the clock the publication timers run on.
qint64 monotonicNow()
{
    // An invalid timer has no reference time, so a fresh one is started just to read the clock.
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

} // namespace

HovStatusPublisher::HovStatusPublisher(QObject *parent)
    : QObject(parent), selector(ProgramIndex(), ConfigurationName(QStringLiteral("default"))),
      flushTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("HovStatusPublisher"));
    HovSignalRouter::instance()->statusPublisher = this;
    connect(flushTimer, &QTimer::timeout, this, &HovStatusPublisher::flushHists);
    // Each flush decides about the next one, so with nothing left waiting the timer stays idle.
    flushTimer->setSingleShot(true);
    // A coarse timer may fire early and find the board not yet due.
    flushTimer->setTimerType(Qt::PreciseTimer);
    HovConfigDispatcher::instance()->subscribeConfig(this);
}

HovStatusPublisher::~HovStatusPublisher() = default;

void HovStatusPublisher::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    config = newConfig;
}

void HovStatusPublisher::configSelectorChanged(const ConfigIndexName &conf)
{
    selector = conf;
}

void HovStatusPublisher::histUpdated(const DeviceIndex &index, const HovDevHists &h)
{
    // Without a broker no message is ever sent: none is built.
    if (!MessagePublisher::instance().isEnabled())
        return;
    const auto it = pending.find(index);
    if (it != pending.end()) {
        // Only the set is replaced. The timer stays, so frequent updates cannot shorten the
        // interval between publications.
        it.value().hists = h;
    } else {
        HovHistPublishStatus status; // never published: its timer stays invalid
        status.hists = h;
        pending.insert(index, status);
    }
    // A running timer is left as set: restarting it at 0 would flush before the boards it waits
    // for are due.
    if (!flushTimer->isActive())
        flushTimer->start(0);
}

void HovStatusPublisher::flushHists()
{
    // boards and entries are filled in step, so a position in the plan names the board as well.
    QVector<DeviceIndex> boards;
    QVector<HovHistFlushEntry> entries;
    boards.reserve(pending.size());
    entries.reserve(pending.size());
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        boards.append(it.key());
        HovHistFlushEntry entry;
        entry.waiting = it.value().hists.has_value();
        if (it.value().timer.isValid())
            entry.lastPublished = it.value().timer.msecsSinceReference();
        entries.append(entry);
    }

    const HovHistFlushPlan plan = planHovHistFlush(entries, monotonicNow());
    for (const int position : plan.publish)
        publishHists(boards.at(position), pending.find(boards.at(position)).value());

    // Publishing may have taken a while: the next flush is due at a fixed moment, not after a
    // fixed delay.
    if (plan.nextFlush)
        flushTimer->start(int(std::max<qint64>(0, *plan.nextFlush - monotonicNow())));
}

void HovStatusPublisher::publishHists(const DeviceIndex &index, HovHistPublishStatus &status)
{
    const QString topic = hovHistTopic(Globals::instance().daqModule, index);

    QMap<int, QString> titles;
    const QMap<int, HovHistPlotConfig> &plotConfigs = config.findDevice(index).hovCoreConfig.hist.plotConfigs;
    for (auto it = plotConfigs.cbegin(); it != plotConfigs.cend(); ++it)
        if (!it.value().name.isEmpty())
            titles.insert(it.key(), it.value().name);

    // Dereferenced without a test: the plan lists only boards whose hists has a value.
    const QByteArray message = hovHistsMessage(*status.hists, titles, quint32(QDateTime::currentSecsSinceEpoch()));
    MessagePublisher::instance().pub(topic, message);
    status.hists.reset();
    // Restarted after the send, so the 1000 ms count from here and not from the start of the
    // flush.
    status.timer.start();
}

void HovStatusPublisher::onDeviceMgrFsmStateChanged(const FsmState &state)
{
    if (!MessagePublisher::instance().isEnabled())
        return;
    QString error;
    // A selector without a usable topic costs only this message; the next state change tries again
    // with the selector held then.
    const std::optional<QString> topic = hovStateTopic(selector, &error);
    if (!topic) {
        qWarning().noquote() << QStringLiteral("State %1 not published: %2").arg(fsmStateToString(state), error);
        return;
    }
    const QJsonObject json = QVariant::fromValue(state).value<QJsonObject>();
    MessagePublisher::instance().pub(*topic, jsonText(json));
}
