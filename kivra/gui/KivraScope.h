#pragma once
// What the monitor draws, apart from the window: the curves of one combined event (one per ADC
// channel hit, named by board and channel or by PCB channel), the event-number text of the status
// bar, the channel numbering of the boards, the channel-group choices and the sparse-readout
// marker positions.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/WaveformData.h>
#include <qem-daq/device/DecodedData.h>

#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// Channel numbering of one board on the plot.
struct DeviceMetaInfo
{
    int nCh = 0;     // the board's channel count
    int firstCh = 0; // the display number of the board's channel 0
};

// The user data of a channel-group choice: a board and a group of eight channels.
struct DisplayGroupIndex
{
    DeviceIndex index;
    std::optional<int> group;
};
Q_DECLARE_METATYPE(DisplayGroupIndex)

// The channels shown: those of one board; absent means every channel of every board.
struct DisplaySelection
{
    DeviceIndex board;
    QSet<int> channels;
};

struct ScopeFrame
{
    QVector<WaveformData> curves;
    QString eventText; // "Ev 1,234", "Ev 1,234-1,240", "Ev -"
};

// The configured board of an event block: the first entry of the configuration, in key order, of
// the block's kind whose serial, cut to its low 32 bits, is the block's. Null index when none.
DeviceIndex configuredBoardOf(const BaseDeviceAppConfig &config, DeviceId deviceId, quint64 serial);

// The curves and the event text of one combined event. Blocks of boards the configuration lacks
// are not drawn but count for the event numbers. With pcbLabels the curves are named "pcb%1".
ScopeFrame buildScopeFrame(const CompleteEvent &event, const BaseDeviceAppConfig &config,
                           const QMap<DeviceIndex, DeviceMetaInfo> &metaInfo,
                           const std::optional<DisplaySelection> &selection, bool pcbLabels);

// Records a board's channel count and numbers every board anew: the k-th board in key order
// starts at k times the largest count. False, and nothing changed, when the count is the known one.
bool setDeviceChannelCount(QMap<DeviceIndex, DeviceMetaInfo> &metaInfo, const DeviceIndex &index, int nCh);

struct GroupChoice
{
    QString text;
    DisplayGroupIndex data;
};
// The channel-group choices after "All channels": every group of eight channels of every board
// with at least eight channels, "Octal 1 (1-8)", prefixed by the board's serial with several boards.
QVector<GroupChoice> channelGroupChoices(const QMap<DeviceIndex, DeviceMetaInfo> &metaInfo);

// The selection a choice's user data stands for; none for a null value (all channels).
std::optional<DisplaySelection> displaySelectionOf(const QVariant &userData);

// Sample positions of the sparse-readout markers: those of the first enabled board, in key order,
// whose sparse readout flag is clear; empty when there is none.
QVector<int> sparseMarkerPositions(const BaseDeviceAppConfig &config);
