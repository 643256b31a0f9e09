#pragma once
// The physical-trigger channels of the configuration as a table: one row per channel, eleven columns
// (name, start and read bits, delay, reduction and its factor, hits, and the expert columns of the
// before and after windows). Every edit sends the whole block with phyTrigCfgChanged; check-box
// edits made in one pass of the event loop go out as one block.

#include <lib-common/DevCounters.h>
#include <lib-common/TriggerBlocks.h>

#include <QAbstractTableModel>
#include <QVector>

#include <optional>

class QTimer;

class YitKibDeviceChModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColName = 0,
        ColStartBit = 1,
        ColReadBit = 2,
        ColDelay = 3,
        ColReduc = 4,
        ColReducFactor = 5,
        ColHits = 6,
        ColBeforeEn = 7,
        ColBeforeTime = 8,
        ColAfterEn = 9,
        ColAfterTime = 10,
        ColumnCount = 11,
    };
    enum Role {
        MaximumRole = 257,
        EditorEnabledRole = 261,
    };
    // Only the first 32 channels have start and read bits of their own in the masks.
    static constexpr int MaskChannels = 32;

    explicit YitKibDeviceChModel(QObject *parent = nullptr);
    ~YitKibDeviceChModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The edit value of a cell; invalid for the columns without one.
    QVariant editData(const QModelIndex &index) const;
    // dataChanged over the whole table with these roles (empty: all).
    void sendDataChanged(const QVector<int> &roles);
    // The "Hits" text of the largest counts the boards can report: the column's width, once.
    static QString widestHitsText();

    std::optional<PhysicalTriggerConfig> config;
    std::optional<BaseDevCountersMap> counters;
    QTimer *checkTimer;
    bool editEnabled = true;
    bool showExperts = false;

signals:
    void phyTrigCfgChanged(const PhysicalTriggerConfig &config) const;

public slots:
    void setPhyTrigCfg(const PhysicalTriggerConfig &newConfig);
    void deviceStatusUpdated(const BaseDevCountersMap &st);
    void postCheckStateChange();

private:
    bool validCell(const QModelIndex &index) const;
    PhysicalTriggerChConfig channel(int row) const;
    QString hitsText(int row) const;
    QVariant checkState(const QModelIndex &index) const;
    QVariant editorEnabled(const QModelIndex &index) const;
};
