#pragma once
// The board status table: one row per enabled board with its last status. The framework hands the
// enabled set through the view's own signal setDeviceList and each status through setStatus. A
// program may add tables of its own (addSourceModel): their columns follow the status columns. A
// column the shown board families never fill ("Run" without run statistics) is hidden.

#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QSet>
#include <QTableView>

class DeviceIndexTableModel;
class DeviceStatusJoinModel;
class DeviceStatusTableModel;

class DeviceStatusTableView : public QTableView
{
    Q_OBJECT

public:
    explicit DeviceStatusTableView(QWidget *parent = nullptr);
    ~DeviceStatusTableView() override;

    DeviceStatusTableModel *statusModel() const { return m_model; }
    // Shows the source's columns after those already shown, hiding the ones its default column
    // state marks hidden. The view does not own the source.
    void addSourceModel(DeviceIndexTableModel *source);
    DeviceStatusJoinModel *joinModel() const { return m_join; }
    // As tall as its rows (two at least, six at most): a table of a few boards leaves the room to
    // the main view. In a window where the table is the main view, every row (setAllRowsWanted).
    QSize sizeHint() const override;
    // Room for up to two rows whole.
    QSize minimumSizeHint() const override;
    // The table asks for the height of all its rows: the window's spare height is its own.
    void setAllRowsWanted(bool wanted);
    // The board of the selected row; the null index when none is selected.
    DeviceIndex currentDeviceIndex() const;
    // The board kinds the program admits: they decide the family's columns. Until set, the kinds
    // of the shown boards do.
    void setBoardKinds(const QSet<DeviceId> &kinds);

public slots:
    void setStatus(const ModularDeviceStatus &status);

signals:
    // The enabled device set; the view's model follows it.
    void setDeviceList(const DeviceIndexEnabledMap &list);
    void currentDeviceIndexChanged(const DeviceIndex &index);
    // The operator asks for the board's full status (double click).
    void deviceStatusRequested(const DeviceIndex &index);

protected:
    DeviceStatusTableModel *m_model;
    // "Event" is as wide as the largest event number a board counts (32 bits) from the start: the
    // table, and the window with it, keep their width while a run counts up.
    int sizeHintForColumn(int column) const override;

protected:
    // The minimum width that shows every visible column whole.
    void fitWidthToColumns();

private:
    bool columnHoldsSomething(int column) const;
    bool m_allRowsWanted = false;
    void updateFamilyColumns();
    int heightForRows(int rows) const;
    void stretchLastFilledColumn();

    DeviceStatusJoinModel *m_join;
    int m_stretchedColumn = -1;
    void onCurrentChanged(const QModelIndex &current);
    DeviceIndex m_current;
    QSet<DeviceId> m_boardKinds;
};
