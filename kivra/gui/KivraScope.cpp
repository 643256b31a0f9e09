/*
 * Stateless helpers between the configuration, the decoded events and the plot.
 * setDeviceChannelCount maintains the numbering map that buildScopeFrame and channelGroupChoices
 * read, so curves and group labels agree on display numbers. A chosen group's user data passes
 * through displaySelectionOf and comes back to buildScopeFrame as the filter on board and
 * channels.
 */
#include "KivraScope.h"

#include "KivraChannelTable.h"

#include <algorithm>
#include <limits>

DeviceIndex configuredBoardOf(const BaseDeviceAppConfig &config, DeviceId deviceId, quint64 serial)
{
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it)
        if (it.key().deviceId == deviceId && quint32(it.key().serial) == serial)
            return it.key();
    return DeviceIndex();
}

ScopeFrame buildScopeFrame(const CompleteEvent &event, const BaseDeviceAppConfig &config,
                           const QMap<DeviceIndex, DeviceMetaInfo> &metaInfo,
                           const std::optional<DisplaySelection> &selection, bool pcbLabels)
{
    ScopeFrame frame;
    QString commonKind; // null until the first board, empty once two kinds were seen
    quint32 minEv = std::numeric_limits<quint32>::max();
    quint32 maxEv = 0;
    int curveCount = 0;
    // Counts the hits first to reserve once; the number is an upper limit, as filtered or empty
    // hits add no curve.
    for (const OvikEvent &block : event.events)
        for (const OvikChHits &hits : block.chHits)
            curveCount += hits.adcHits.size();
    frame.curves.reserve(curveCount);

    for (const OvikEvent &block : event.events) {
        minEv = std::min(minEv, block.evNum);
        maxEv = std::max(maxEv, block.evNum);
        const DeviceIndex board = configuredBoardOf(config, block.deviceId, block.serial);
        if (board.isNull())
            continue;
        // The kind is noted before the selection is applied, so a board that is configured but not
        // selected still decides whether titles keep the kind.
        const QString kind = board.getDeviceIdName();
        if (commonKind.isNull())
            commonKind = kind;
        else if (commonKind != kind)
            commonKind = QStringLiteral("");
        // The selection names a configured board: compare with the board the lookup found.
        if (selection && selection->board != board)
            continue;
        // A board that has not reported its channel count yet gets the default offset 0.
        const int offset = metaInfo.value(board).firstCh;
        const QString serialText = board.getSerialStr();
        for (const OvikChHits &hits : block.chHits)
            for (const AdcChHit &hit : hits.adcHits) {
                // The selection holds the board's own channel numbers, so the offset is not added
                // here.
                if (selection && !selection->channels.contains(hit.ch))
                    continue;
                if (hit.samples.isEmpty())
                    continue;
                WaveformData curve;
                curve.kind = hit.ch + offset;
                // The table is looked up from 1, so channel 0 uses key 1; a channel without an
                // entry is titled pcb0.
                curve.title = pcbLabels ? QStringLiteral("pcb%1").arg(adcToPcbChannel.value(hit.ch + 1, 0))
                                        : QStringLiteral("%1 %2 #%3").arg(kind, serialText).arg(hit.ch);
                curve.points.reserve(hit.samples.size());
                int x = 0;
                for (const double sample : hit.samples)
                    curve.points.append(QPointF(x++, sample));
                frame.curves.append(std::move(curve));
            }
    }
    // When all configured boards in the event are of one kind, the kind tells nothing apart and is
    // cut from the titles, leaving the serial and "#5". A null or empty commonKind skips this.
    if (!commonKind.isEmpty())
        for (WaveformData &curve : frame.curves)
            curve.title = curve.title.remove(commonKind, Qt::CaseSensitive).trimmed();

    // Without blocks minEv and maxEv still hold their starting values, so this case must come
    // first.
    if (event.events.isEmpty())
        frame.eventText = QStringLiteral("Ev -");
    else if (minEv == maxEv)
        frame.eventText = QStringLiteral("Ev %L1").arg(minEv);
    else
        frame.eventText = QStringLiteral("Ev %L1-%L2").arg(minEv).arg(maxEv);
    return frame;
}

bool setDeviceChannelCount(QMap<DeviceIndex, DeviceMetaInfo> &metaInfo, const DeviceIndex &index, int nCh)
{
    const auto known = metaInfo.constFind(index);
    if (known != metaInfo.cend() && known->nCh == nCh)
        return false;
    // Adds the board if it is new, before the widest count is taken.
    metaInfo[index].nCh = nCh;
    int widest = 0;
    for (const DeviceMetaInfo &info : qAsConst(metaInfo))
        widest = std::max(widest, info.nCh);
    // Equal strides keep the boards' ranges apart: counts of 64 and 16 start at 0 and 64, and a
    // third board at 128. A new board early in key order moves the later ones.
    int k = 0;
    for (DeviceMetaInfo &info : metaInfo)
        info.firstCh = k++ * widest;
    return true;
}

QVector<GroupChoice> channelGroupChoices(const QMap<DeviceIndex, DeviceMetaInfo> &metaInfo)
{
    QVector<GroupChoice> choices;
    const bool severalBoards = metaInfo.size() > 1;
    for (auto it = metaInfo.cbegin(); it != metaInfo.cend(); ++it) {
        const DeviceMetaInfo &info = it.value();
        if (info.nCh <= 7)
            continue;
        // "[serial ]Octal g (first-last)": the board's part once, the numbers per group (64 boards
        // give thousands of items, rebuilt whenever a board reports its channel count).
        const QString prefix =
            (severalBoards ? it.key().getSerialStr() + QLatin1Char(' ') : QString()) + octalGroupLabel + QLatin1Char(' ');
        // Only full groups are offered: 20 channels give two, and channels 16 to 19 are in
        // neither. Labels count from 1, so g = 1 on a board starting at 64 reads 73-80, while the
        // data keeps g itself.
        for (int g = 0; g < info.nCh / 8; ++g) {
            const QString text = prefix + QString::number(g + 1) + QLatin1String(" (")
                + QString::number(info.firstCh + 8 * g + 1) + QLatin1Char('-') + QString::number(info.firstCh + 8 * g + 8)
                + QLatin1Char(')');
            choices.append({text, DisplayGroupIndex{it.key(), g}});
        }
    }
    return choices;
}

std::optional<DisplaySelection> displaySelectionOf(const QVariant &userData)
{
    // Data of another type is treated like a null value and filters nothing.
    if (userData.isNull() || !userData.canConvert<DisplayGroupIndex>())
        return std::nullopt;
    const DisplayGroupIndex group = userData.value<DisplayGroupIndex>();
    DisplaySelection selection;
    selection.board = group.index;
    // A missing group means the first; group 2 selects channels 16 to 23 of the board.
    const int g = group.group.value_or(0);
    for (int ch = 8 * g; ch < 8 * g + 8; ++ch)
        selection.channels.insert(ch);
    return selection;
}

QVector<int> sparseMarkerPositions(const BaseDeviceAppConfig &config)
{
    for (const ModularDeviceConfig &board : config.deviceConfigs) {
        if (!board.enabled || board.sparseParams.auxFlag1 != 0)
            continue;
        QVector<int> positions;
        // A count of 3 and a step of 10 give 0, 10 and 20. The first fitting board decides, even
        // if its count is 0 and the list stays empty.
        for (int i = 0; i < board.sparseParams.count; ++i)
            positions.append(i * board.sparseParams.step);
        return positions;
    }
    return {};
}
