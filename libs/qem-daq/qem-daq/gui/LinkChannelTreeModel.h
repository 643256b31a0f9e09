#pragma once
// The tree of link channels that the Wox trigger programs edit and watch: an "All" row, a row per
// enabled board of the model's kind and a row per channel. The model keeps its own copy of the
// application configuration, edits the board entries in place and hands the whole configuration on
// with configChanged when its single-shot commit timer fires (every edit restarts it, so a burst
// gives one commit). Columns: 0 name; 1 and 2 the program's (hooks below); 3 "TOF en" and 4
// "Lum en" check boxes with the common state of the rows below on "All" and board rows; 5 to 8
// the link status of the channel (state "Ok" or its bits in red, bit slip, iDelay, and the receive
// code-error counter counted from the base "Reset counters" takes, dropped when the board connects
// again).

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/StatusBlocks.h>
#include <qem-daq/config/ConfigKey.h>
#include <qem-daq/device/modules/Gix16SfpTriggerModule.h>

#include "LinkChannelTreeItem.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QPair>

#include <optional>

class QTimer;

class LinkChannelTreeModel : public QAbstractItemModel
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

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const BaseDeviceAppConfig &getConfig() const { return config; }
    bool isEditable() const { return editable; }
    // A change repaints the whole tree, one announcement per parent; an equal value does nothing.
    void setEditable(bool value);
    int commitDelay() const;
    void setCommitDelay(int ms);

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    // Brings each board's TOF and luminosity enables to nch elements (new ones true).
    void setGix16SfpTrigBp(const DeviceIndex &index, const Gix16SfpTriggerBuildParams &bp);
    void setGixDecDesStatus(const DeviceIndex &index, const GixDecDesStatus &status);
    void resetCounters();
    void onDeviceConnected(const DeviceIndex &index);
    // Refreshes the check states and sends the edited configuration.
    void postCheckStateChange();

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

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

    LinkChannelTreeItem *itemOf(const QModelIndex &index) const;
    // The board's entry in config, or null.
    ModularDeviceConfig *boardConfig(const DeviceIndex &index);
    const ModularDeviceConfig *boardConfig(const DeviceIndex &index) const;
    // Rebuilds the tree from buildNchMap(config).
    void doReset();
    // dataChanged over the rows below parent, then recursively below each of them.
    void sendDataChanged(const QVector<int> &roles, const QModelIndex &parent = QModelIndex());
    // (Re)starts the commit timer.
    void restartCommit();
    bool acceptsKind(const DeviceIndex &index) const { return index.deviceId == m_kind; }

    BaseDeviceAppConfig config;
    QMap<DeviceIndex, Gix16SfpTriggerBuildParams> trigBpMap;
    QMap<DeviceIndex, GixDecDesStatus> statusMap;
    QMap<DeviceIndex, GixDecDesStatus> baseStatusMap;
    LinkChannelTreeItem rootItem;
    QTimer *commitTimer;
    bool editable = true;

    // The common check state of the rows below item (its own on a channel row) in column.
    std::optional<Qt::CheckState> getRecursiveState(const LinkChannelTreeItem *item, int column) const;

private:
    const GixDecDesChStatus *getChStatusPtr(const LinkChannelTreeItem *item, bool base) const;
    QPair<std::optional<quint32>, std::optional<quint32>> getCounterPair(const LinkChannelTreeItem *item) const;
    QVariant statusData(const LinkChannelTreeItem *item, int column, int role) const;
    static bool sameNchMaps(const QMap<DeviceIndex, int> &a, const QMap<DeviceIndex, int> &b);

    const DeviceId m_kind;
};
