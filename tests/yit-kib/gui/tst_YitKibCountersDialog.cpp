// The counters dialog and its models: the table's shape from the counters, resets on a new shape,
// the row names from the configuration, Reset and Ok, and the tables filled from a simulated
// controller's counters.

#include "../KibBoardFixture.h"
#include "GuiShots.h"
#include "YitKibSignalRouter.h"
#include "gui/RcCountersModel.h"
#include "gui/YitKibCountersDialog.h"

#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace kibfixture;

namespace {

// Builds synthetic counter tables and name configurations, feeds them to the counters models
// directly, and checks shape, cell texts, headers and emitted signals. The dialog is then tested
// by itself, and finally its models are connected to a device object on a simulated controller. In
// that last test the data runs from the simulated board through readStatus() and countersUpdated
// into the models. Each model picks its own counter type out of the map it receives.
BaseDevCounters table(const QList<int> &counters, int channels, unsigned long long base = 1)
{
    // Every cell has a distinct value, so a swapped row or column shows up: counter 0, channel 2
    // is 1 * 1000 * 1 + 2 = 1002, and with base 2 it is 2002.
    BaseDevCounters t;
    for (int k : counters)
        for (int ch = 0; ch < channels; ++ch)
            t[k][ch] = base * 1000 * (k + 1) + ch;
    return t;
}

// Names the channels of board 1 and gives board 2 a different first name, so a model that reads
// the wrong board shows a text the test does not expect.
BaseDeviceAppConfig withNames(const QStringList &names)
{
    BaseDeviceAppConfig config;
    ModularDeviceConfig &board = config.findDevice(DeviceIndex(0xE3, 1));
    board.kibCoreConfig.channels.resize(names.size());
    for (int i = 0; i < names.size(); ++i)
        board.kibCoreConfig.channels[i].name = names.at(i);
    config.findDevice(DeviceIndex(0xE3, 2)).kibCoreConfig.channels[0].name = QStringLiteral("not the first board");
    return config;
}

} // namespace

class tst_YitKibCountersDialog : public QObject
{
    Q_OBJECT
private slots:
    // Cell texts such as "1,002" and the %L1 formatting further down both depend on this default
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void shape_data();
    void shape();
    void resetOnNewShape();
    void rowNames();
    void dialog();
    void fromSimulatedCounters();
};

void tst_YitKibCountersDialog::shape_data()
{
    QTest::addColumn<QList<int>>("counters");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << QList<int>() << 0 << 0 << 0;
    QTest::newRow("two counters, 16 channels") << QList<int>{0, 1} << 16 << 2 << 16;
    // The counter numbers have a gap: the column count is the number of counters present, 2, not
    // the highest number plus one.
    QTest::newRow("counters 0 and 3") << QList<int>{0, 3} << 4 << 2 << 4;
}

void tst_YitKibCountersDialog::shape()
{
    QFETCH(QList<int>, counters);
    QFETCH(int, channels);
    QFETCH(int, columns);
    QFETCH(int, rows);
    RcCountersModel m(nullptr, DevCountersTypes::Input);
    m.deviceStatusUpdated({{DevCountersTypes::Input, table(counters, channels)}});
    QCOMPARE(m.columnCount(), columns);
    QCOMPARE(m.rowCount(), rows);
    QCOMPARE(getDimension(table(counters, channels)), qMakePair(columns, rows));
    // Counter 3 holds 4002 for channel 2, yet column 1 must not show it. Column 0 gives 1000 + 2,
    // and the missing counter 1 reads as 0 under its own header.
    if (counters == QList<int>{0, 3}) {
        // Looked up by number: column 1 is counter 1, which the table lacks.
        QCOMPARE(m.data(m.index(2, 0)).toString(), QStringLiteral("1,002"));
        QCOMPARE(m.data(m.index(2, 1)).toString(), QStringLiteral("0"));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Out of spill"));
    }
}

void tst_YitKibCountersDialog::resetOnNewShape()
{
    RcCountersModel m(nullptr, DevCountersTypes::BeforeAfterErrors);
    // The two spies tell a rebuild from a refresh: a new shape must reset the model, while new
    // values in the same shape may only emit dataChanged, which lets a view keep its state.
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    m.deviceStatusUpdated({{DevCountersTypes::Input, table({0, 1}, 16)}}); // not this model's type
    QCOMPARE(resets.size(), 0);
    m.deviceStatusUpdated({{DevCountersTypes::BeforeAfterErrors, table({0, 1}, 16)}});
    QCOMPARE(resets.size(), 1);
    m.deviceStatusUpdated({{DevCountersTypes::BeforeAfterErrors, table({0, 1}, 16)}}); // the same
    QCOMPARE(changed.size(), 0);
    // Base 2 doubles the thousands but keeps 2 columns by 16 rows, so this is a refresh and not a
    // reset.
    m.deviceStatusUpdated({{DevCountersTypes::BeforeAfterErrors, table({0, 1}, 16, 2)}});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(changed.size(), 1);
    // A third counter changes the shape from 2 to 3 columns, hence the second reset.
    m.deviceStatusUpdated({{DevCountersTypes::BeforeAfterErrors, table({0, 1, 2}, 16)}});
    QCOMPARE(resets.size(), 2);
    QCOMPARE(m.columnCount(), 3);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Before errors"));
}

void tst_YitKibCountersDialog::rowNames()
{
    RcCountersModel m(nullptr, DevCountersTypes::Input);
    m.deviceStatusUpdated({{DevCountersTypes::Input, table({0}, 16)}});
    QSignalSpy headers(&m, &QAbstractItemModel::headerDataChanged);
    QStringList names;
    // Every fourth name is left empty, so that row 3 has to fall back to its one-based number, "ch
    // #4".
    for (int i = 0; i < 16; ++i)
        names << (i % 4 == 3 ? QString() : QStringLiteral("in%1").arg(i));
    m.setConfig(1, withNames(names));
    QCOMPARE(headers.size(), 1);
    QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QStringLiteral("in0"));
    QCOMPARE(m.headerData(3, Qt::Vertical).toString(), QStringLiteral("ch #4"));
    // Only the names decide whether the headers are announced again; the differing first argument
    // does not.
    m.setConfig(2, withNames(names)); // the same names
    QCOMPARE(headers.size(), 1);
    // A configuration without the board takes the names away, which counts as a change and brings
    // back the numbered labels.
    m.setConfig(3, BaseDeviceAppConfig());
    QCOMPARE(headers.size(), 2);
    QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QStringLiteral("ch #1"));
}

void tst_YitKibCountersDialog::dialog()
{
    YitKibCountersDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("KIB Counters"));
    QCOMPARE(d.tabWidget->count(), 3);
    QCOMPARE(d.tabWidget->tabText(2), QStringLiteral("Input counters (after reduction)"));
    const YitKibSignalRouter &router = YitKibSignalRouter::instance();
    // The router's keys start at 1 and the dialog's list at 0, so key 2 is models.at(1).
    QCOMPARE(router.countersModels.keys(), (QList<int>{1, 2, 3}));
    QCOMPARE(router.countersModels.value(2).data(), d.models.at(1));
    QCOMPARE(d.models.at(0)->rowCount(), 0);
    d.show();
    QSignalSpy clear(&d, &YitKibCountersDialog::clearStat);
    // Reset asks for the counters to be cleared and leaves the dialog open; Ok closes it without a
    // second request.
    d.buttonBox->button(QDialogButtonBox::Reset)->click();
    QCOMPARE(clear.size(), 1);
    QVERIFY(d.isVisible());
    d.buttonBox->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(clear.size(), 1);
    QVERIFY(!d.isVisible());
}

void tst_YitKibCountersDialog::fromSimulatedCounters()
{
    YitKibCountersDialog d;
    Board b;
    QVERIFY(b.connect());
    // All three models get the same signal. The comparisons below do not wait, so the models must
    // be filled by the time readStatus() returns.
    for (RcCountersModel *model : d.models)
        connect(b.device.get(), &KibDevice::countersUpdated, model, &RcCountersModel::deviceStatusUpdated);
    ModularDeviceConfig entry;
    entry.kibCoreConfig.rcTrig.auxReal1 = 3200;
    entry.kibCoreConfig.channels[15].beforeEn = 1;
    QVERIFY(b.deliverAsIs(entry, 1));
    QVERIFY(b.device->readStatus()); // the soft run follows the written configuration from here on
    // Simulated time moves only when the test advances it, so the counts come from this step and
    // are fetched by the next readStatus().
    b.kib()->advance(7000);
    QVERIFY(b.device->readStatus());
    const BaseDevCountersMap counts = b.device->getStatus().counters;
    // Without a count above zero, the comparisons below could pass on tables of nothing but zeros.
    QVERIFY(counts.value(DevCountersTypes::Input).value(0).value(15) > 0);
    for (int t = 0; t < 3; ++t) {
        RcCountersModel *model = d.models.at(t);
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->rowCount(), 16);
        // The last channel, row 15, is compared with the device's own status, formatted with the
        // same digit grouping as the model's text.
        QCOMPARE(model->data(model->index(15, 0)).toString(),
                 QStringLiteral("%L1").arg(counts.value(model->type).value(0).value(15)));
    }
    d.show();
    d.tabWidget->setCurrentIndex(0);
    QVERIFY(saveShot(&d, "counters-dialog"));
}

QTEST_MAIN(tst_YitKibCountersDialog)
#include "tst_YitKibCountersDialog.moc"
