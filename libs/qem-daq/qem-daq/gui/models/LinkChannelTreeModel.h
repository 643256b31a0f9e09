#pragma once
// The tree of link channels that the Wox trigger programs edit and watch: an "All" row, a row per
// enabled board of the model's kind and a row per channel, in a ConfigTreeModel (own copy of the
// configuration, commit timer, editable flag). Columns: 0 name; 1 and 2 the program's (hooks
// below); 3 "TOF en" and 4 "Lum en" check boxes with the common state of the rows below on "All"
// and board rows; 5 to 8 the link status of the channel (state "Ok" or its bits in red, bit slip,
// iDelay, and the receive code-error counter counted from the base "Reset counters" takes, dropped
// when the board connects again).

#include "ConfigTreeModel.h"
#include "LinkChannelTreeItem.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/StatusBlocks.h>
#include <qem-daq/device/modules/Gix16SfpTriggerModule.h>

#include <QMap>
#include <QPair>

#include <optional>

class LinkChannelTreeModel : public ConfigTreeModel
{
    Q_OBJECT

public:
    enum Column {
        NameColumn = 0,
        ProgramColumn1 = 1,
        ProgramColumn2 = 2,
        TofEnColumn = 3,
        LumEnColumn = 4,
        StatusColumn = 5,
        BitSlipColumn = 6,
        IDelayColumn = 7,
        RxCodeErrCntColumn = 8,
        ColumnCount = 9,
    };
    static constexpr int defaultCommitDelayMs = 100;
    // What Qt::UserRole gives for every index: the spin-box editors' maximum.
    static constexpr int spinBoxMaximum = 65535;

    // kind: the board kind whose SFP build parameters and link status the model takes.
    explicit LinkChannelTreeModel(DeviceId kind, QObject *parent = nullptr);
    ~LinkChannelTreeModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    // Brings each board's TOF and luminosity enables to nch elements (new ones true).
    void setGix16SfpTrigBp(const DeviceIndex &index, const Gix16SfpTriggerBuildParams &bp);
    void setGixDecDesStatus(const DeviceIndex &index, const GixDecDesStatus &status);
    void resetCounters();
    void onDeviceConnected(const DeviceIndex &index);

protected:
    // The boards that get rows, with their channel counts.
    virtual QMap<DeviceIndex, int> buildNchMap(const BaseDeviceAppConfig &config) const = 0;
    // Whether rows of an unchanged tree show something else for the board (default: the enables).
    virtual bool shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const;
    // The check-box vector of a column (element ch for channel ch), or null where it has none.
    virtual const QVector<bool> *checkVector(const ModularDeviceConfig &board, int column) const;
    QVector<bool> *checkVector(ModularDeviceConfig &board, int column) const;
    // Columns 1 and 2: header, values, edits and flags.
    virtual QString programHeader(int column) const;
    virtual QVariant programData(const LinkChannelTreeItem *item, int column, int role) const;
    virtual bool setProgramData(const LinkChannelTreeItem *item, int column, const QVariant &value, int role);
    virtual Qt::ItemFlags programFlags(const LinkChannelTreeItem *item, int column) const;
    Qt::ItemFlags cellFlags(const QModelIndex &index) const override;
    // Other boards or channel counts in buildNchMap; a board gone or shownValuesDiffer.
    bool needsRebuild(const BaseDeviceAppConfig &next) const override;
    bool shownValuesChanged(const BaseDeviceAppConfig &next) const override;
    // The tree from buildNchMap(config).
    void doReset() override;

    LinkChannelTreeItem *linkItem(const QModelIndex &index) const
    {
        return static_cast<LinkChannelTreeItem *>(itemOf(index));
    }
    // The board's entry in config, or null.
    ModularDeviceConfig *boardConfig(const DeviceIndex &index);
    const ModularDeviceConfig *boardConfig(const DeviceIndex &index) const;
    bool acceptsKind(const DeviceIndex &index) const { return index.deviceId == m_kind; }

    QMap<DeviceIndex, Gix16SfpTriggerBuildParams> trigBpMap;
    QMap<DeviceIndex, GixDecDesStatus> statusMap;
    QMap<DeviceIndex, GixDecDesStatus> baseStatusMap;

    // The common check state of the rows below item (its own on a channel row) in column.
    std::optional<Qt::CheckState> getRecursiveState(const LinkChannelTreeItem *item, int column) const;

private:
    const GixDecDesChStatus *getChStatusPtr(const LinkChannelTreeItem *item, bool base) const;
    QPair<std::optional<quint32>, std::optional<quint32>> getCounterPair(const LinkChannelTreeItem *item) const;
    QVariant statusData(const LinkChannelTreeItem *item, int column, int role) const;
    static bool sameNchMaps(const QMap<DeviceIndex, int> &a, const QMap<DeviceIndex, int> &b);

    const DeviceId m_kind;
};
