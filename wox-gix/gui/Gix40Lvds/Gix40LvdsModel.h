#pragma once
// The 40-LVDS units (kind 0xE4) as a tree: per unit its TOF trigger modules ("mod #n", a shaper
// each) with their channels (an enable shared by channels c and c + N of a module with N enables)
// and its "Luminosity" row (one shaper) with the luminosity channels (an enable each); every
// channel shows its input state ("V"/"X") and its counter from the base of the last reset. Status
// is shown at most once per 100 ms; edits are committed 10 ms after the last one.

#include <qem-daq/device/modules/Gix40LvdsLuminosityModule.h>
#include <qem-daq/device/modules/Gix40LvdsTofTriggerModule.h>
#include <qem-daq/device/modules/GixDecDesModule.h>
#include <qem-daq/gui/models/ConfigTreeModel.h>

#include <lib-common/StatusBlocks.h>

#include <QMap>

#include <utility>

struct Gix40LvdsModelItem : ConfigTreeItem
{
    // A child with this item's identity (index, flags, module, channel).
    Gix40LvdsModelItem *createChild();

    DeviceIndex index;
    bool isModule = false;
    bool isLum = false;
    int module = -1;
    int ch = -1;
};

class Gix40LvdsModel : public ConfigTreeModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, EnColumn, ShaperColumn, StateColumn, CounterColumn, DecDesResetColumn, ColumnCount };
    static constexpr int CommitIntervalMs = 10;
    static constexpr int StatusIntervalMs = 100;

    explicit Gix40LvdsModel(QObject *parent = nullptr);
    ~Gix40LvdsModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QTimer *statusTimer;
    QMap<DeviceIndex, Gix40LvdsLuminosityStatus> lumStatusMap;
    QMap<DeviceIndex, Gix40LvdsTofTriggerStatus> tofStatusMap;
    QMap<DeviceIndex, Gix40LvdsLuminosityStatus> baseLumStatusMap;
    QMap<DeviceIndex, Gix40LvdsTofTriggerStatus> baseTofStatusMap;
    QMap<DeviceIndex, Gix40LvdsLuminosityStatus> pendingLumStatusMap;
    QMap<DeviceIndex, Gix40LvdsTofTriggerStatus> pendingTofStatusMap;
    QMap<DeviceIndex, Gix40LvdsLuminosityBuildParams> lumBpMap;
    QMap<DeviceIndex, Gix40LvdsTofTriggerBuildParams> tofBpMap;
    QMap<DeviceIndex, GixDecDesBuildParams> decDesBpMap;

public slots:
    void setGixDesDecBp(const DeviceIndex &index, const GixDecDesBuildParams &bp);
    void setGix40LvdsLuminosityBp(const DeviceIndex &index, const Gix40LvdsLuminosityBuildParams &bp);
    void setGix40LvdsTofTriggerBp(const DeviceIndex &index, const Gix40LvdsTofTriggerBuildParams &bp);
    void setGix40LvdsLuminosityStatus(const DeviceIndex &index, const Gix40LvdsLuminosityStatus &status);
    void setGix40LvdsTofTriggerStatus(const DeviceIndex &index, const Gix40LvdsTofTriggerStatus &status);
    void resetCounters();
    void onDeviceConnected(const DeviceIndex &index);
    void processPendingStatus();

protected:
    Qt::ItemFlags cellFlags(const QModelIndex &index) const override;
    // Another enabled set, or another count of luminosity enables, modules or module enables.
    bool needsRebuild(const BaseDeviceAppConfig &next) const override;
    // Any shown setting of an enabled unit.
    bool shownValuesChanged(const BaseDeviceAppConfig &next) const override;
    void doReset() override;

private:
    Gix40LvdsModelItem *lvdsItem(const QModelIndex &index) const;
    QVariant displayData(const Gix40LvdsModelItem *item, int column) const;
    QVariant checkState(const Gix40LvdsModelItem *item, int column) const;
    std::optional<quint64> stateWord(const Gix40LvdsModelItem *item) const;
    std::pair<std::optional<quint32>, std::optional<quint32>> getCounterPair(const Gix40LvdsModelItem *item) const;
    bool setCheckStateData(const QModelIndex &index, const QVariant &value);
    // Queues a status unless it equals the one shown (a pending one is then dropped as well).
    template <class Status>
    void queueStatus(const QMap<DeviceIndex, Status> &shown, QMap<DeviceIndex, Status> *pending,
                     const DeviceIndex &index, const Status &status);
};
