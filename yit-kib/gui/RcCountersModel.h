#pragma once
// One counter table of the boards as a table: a column per counter number, a row per channel,
// headed by the channel names of the configuration's first board. The last board's counters win;
// the model names that board (boardIndex), so the numbers are never read as another board's.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DevCounters.h>
#include <lib-common/ConfigKey.h>
#include <lib-common/DeviceIndex.h>

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QString>

// {number of counters, number of channels (the most any counter has)}.
QPair<int, int> getDimension(const BaseDevCounters &table);

class RcCountersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    RcCountersModel(QObject *parent, DevCountersTypes type);
    ~RcCountersModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const DevCountersTypes type;
    BaseDevCounters table;
    QList<QString> rowNames;
    // The board the table's numbers came from; the null index while none has reported.
    DeviceIndex boardIndex;

public slots:
    void deviceStatusUpdated(const BaseDevCountersMap &st);
    // Counters of a named board: the table and the board it belongs to.
    void setCounters(const DeviceIndex &board, const BaseDevCountersMap &st);
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);

signals:
    void boardIndexChanged(const DeviceIndex &board) const;
};
