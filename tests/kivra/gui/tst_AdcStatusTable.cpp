// The digitizer program's status table: rows follow the enabled set only, a status reaches the
// program's model and the framework's columns, statuses of boards without a row change nothing.

#include "gui/AdcStatusTableModel.h"
#include "gui/AdcStatusWidget.h"

#include "DeviceLists.h"

#include <qem-daq/gui/models/DeviceStatusTableModel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

const DeviceIndex a(0xBA, 0xA1);
const DeviceIndex b(0xBA, 0xB2);
const DeviceIndex c(0xC5, 0xC3);

AdcStatus statusOf(const DeviceIndex &board, ConfigKey key)
{
    AdcStatus status(board);
    status.connected = true;
    status.configKey = key;
    status.oneWireArray = OneWireArrayStatus();
    return status;
}

} // namespace

class tst_AdcStatusTable : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheEnabledSet();
    void statusesFillRowsOnly();
    void widgetFeedsModelAndFrameworkColumns();
};

void tst_AdcStatusTable::rowsFollowTheEnabledSet()
{
    AdcStatusTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDeviceList(deviceListOf({{c, true}, {a, true}, {b, false}}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 0);
    QCOMPARE(model.deviceIndexOf(0), a); // board order
    QCOMPARE(model.rowOf(c), 1);
    QCOMPARE(model.rowOf(b), 2); // no entry: the number of entries
    QCOMPARE(model.deviceIndexOf(5), DeviceIndex());
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), c.toString());
    QVERIFY(model.defaultColumnState().isEmpty());

    model.updateAdcStatus(statusOf(a, 7));
    model.setDeviceList(deviceListOf({{a, true}, {b, true}, {c, false}})); // a stays with its status
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.table().entries.value(a).configKey, std::optional<ConfigKey>(7));
    QVERIFY(!model.table().entries.value(b).status.connected);
    model.setDeviceList({}); // an empty set empties the table
    QCOMPARE(model.rowCount(), 0);
}

void tst_AdcStatusTable::statusesFillRowsOnly()
{
    AdcStatusTableModel model;
    model.setDeviceList(deviceListOf({{a, true}}));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.updateAdcStatus(statusOf(b, 3)); // no row: ignored, no row made
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.table().entries.contains(b));
    AdcStatus status = statusOf(a, 3);
    model.updateAdcStatus(status);
    QVERIFY(model.table().entries.value(a).oneWireArray.has_value());
    status.oneWireArray.reset(); // a reading that gave nothing clears the kept one
    status.configKey.reset();
    model.updateAdcStatus(status);
    QVERIFY(!model.table().entries.value(a).oneWireArray.has_value());
    QVERIFY(!model.table().entries.value(a).configKey.has_value());
    QCOMPARE(reset.count(), 0);
}

void tst_AdcStatusTable::widgetFeedsModelAndFrameworkColumns()
{
    AdcStatusWidget widget;
    emit widget.setDeviceList(deviceListOf({{a, true}, {b, true}}));
    QCOMPARE(widget.adcStatusModel()->rowCount(), 2);
    QCOMPARE(widget.model()->rowCount(), 2);
    QCOMPARE(widget.model()->columnCount(), int(DeviceStatusTableModel::ColumnCount)); // the framework's columns
    emit widget.setAdcStatus(statusOf(b, 11));
    QCOMPARE(widget.adcStatusModel()->table().entries.value(b).configKey, std::optional<ConfigKey>(11));
    QVERIFY(widget.statusModel()->hasStatus(b));
    QCOMPARE(widget.model()->index(1, DeviceStatusTableModel::StateColumn).data().toString(), QStringLiteral("Connected"));
}

QTEST_MAIN(tst_AdcStatusTable)
#include "tst_AdcStatusTable.moc"
