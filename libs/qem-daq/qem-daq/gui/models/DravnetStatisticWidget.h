#pragma once
// Data-stream statistics: one row per enabled board with the counters its companion reports
// (stat_updated) and those of the receiving side (stat_from_receiver_updated). Subscribed to the
// board dispatcher for the device list; it never changes the list itself. While no board has sent
// any stream block, a line above the table says why the table is empty.

#include <lib-common/DeviceIndex.h>
#include <qem-daq/device/DecodedData.h>

#include <QMap>
#include <QWidget>

class QLabel;
class QTableWidget;

class DravnetStatisticWidget : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        DeviceColumn,
        SeqColumn,
        BlocksColumn,
        BytesColumn,
        EventsColumn,
        BadFramesColumn,
        LastEventColumn,
        ReceiverBlocksColumn,
        ReceiverBytesColumn,
        ColumnCount
    };

    explicit DravnetStatisticWidget(QWidget *parent = nullptr);
    ~DravnetStatisticWidget() override;

    QTableWidget *tableWidget() const { return m_table; }
    int rowOf(const DeviceIndex &index) const;
    // The line shown while the enabled boards have sent no stream block; a program says when its
    // boards stream. Empty: nothing is shown.
    void setIdleHint(const QString &text);
    // What the widget shows above the table now (empty when the table has data).
    QString hintText() const;
    static QString noBoardHint();
    static QString defaultIdleHint();

public slots:
    void setDeviceList(const DeviceIndexEnabledMap &list);
    void stat_updated(const DeviceIndex &index, const DevStat &stat);
    void stat_from_receiver_updated(const DeviceIndex &index, const DevStat &stat);

signals:
    // Declared for the device-list subscription; the widget never emits it.
    void deviceListChanged(const DeviceIndexEnabledMap &list);

private:
    void fillRow(int row);
    void updateHint();

    QLabel *m_hint;
    QString m_idleHint;
    QTableWidget *m_table;
    QList<DeviceIndex> m_rows;
    QMap<DeviceIndex, DevStat> m_stats;
    QMap<DeviceIndex, DevStat> m_receiverStats;
};
