#pragma once
// What the board status table shows: the rows and columns of its status model, followed by the
// columns of every source model added to it, each source cell taken from the source's row of the
// same board (empty when the source has no row for it). Rows follow the status model alone.

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

class DeviceIndexTableModel;
class DeviceStatusTableModel;

class DeviceStatusJoinModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DeviceStatusJoinModel(DeviceStatusTableModel *statusModel, QObject *parent = nullptr);
    ~DeviceStatusJoinModel() override;

    // The source's columns go after the status columns and those of the sources added before.
    void addSourceModel(DeviceIndexTableModel *source);
    int sourceCount() const { return m_sources.size(); }
    // The first column of a source in this model; -1 for a source it does not hold.
    int firstColumnOf(const DeviceIndexTableModel *source) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The source and its own column for one of this model's columns; null for a status column.
    QPair<DeviceIndexTableModel *, int> sourceColumn(int column) const;
    void sourceDataChanged(DeviceIndexTableModel *source, const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QVector<int> &roles);
    void sourceRowsMoved(DeviceIndexTableModel *source);

    DeviceStatusTableModel *m_status;
    QVector<QPointer<DeviceIndexTableModel>> m_sources;
};
