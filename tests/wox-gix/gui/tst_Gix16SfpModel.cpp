// What the 16-SFP tree adds to the shared link-channel tree: the channel count from the longest of
// its three vectors, the DecDes reset column and its build parameters, the unit's TOF sum
// threshold, and changes of either of them announced.

#include "gui/Gix16Sfp/Gix16SfpModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The kind 0xE5 makes this a unit the 16-SFP tree takes; the 0xE4 index further down is the kind
// it must ignore.
const DeviceIndex unit(0xE5, 0x31);

// The vectors differ in length on purpose (12 TOF, 16 luminosity) and gixDecDesReset stays empty,
// so a test can tell which vector sets the row count and which cells lack a box.
BaseDeviceAppConfig oneUnit()
{
    BaseDeviceAppConfig config;
    ModularDeviceConfig &board = config.findDevice(unit);
    board.enabled = true;
    board.gix16SfpTofEn = QVector<bool>(12, true);
    board.gix16SfpLumEn = QVector<bool>(16, false);
    return config;
}

} // namespace

// QtTest runs init() before each test function, so each starts with a new model holding oneUnit()
// and no test sees another's edits.
class tst_Gix16SfpModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void channelsFromTheLongestVector();
    void resetBitsAndTheirBuildParameters();
    void sumThresholdOnTheUnitRow();
    void ownChangesAreAnnounced();

private:
    // The unit is the first child of the "All" row; channels hang below its column 0, which is why
    // channel() takes the default column.
    QModelIndex unitRow(int column = 0) const { return model->index(0, column, model->index(0, 0)); }
    QModelIndex channel(int ch, int column) const { return model->index(ch, column, unitRow()); }

    std::unique_ptr<Gix16SfpModel> model;
};

void tst_Gix16SfpModel::init()
{
    model = std::make_unique<Gix16SfpModel>();
    model->setConfig(1, oneUnit());
}

void tst_Gix16SfpModel::channelsFromTheLongestVector()
{
    // The row count is the longest of 12, 16 and 0 enables. Channel 11 is the last with a TOF
    // enable; channel 12 has a row but no TOF box.
    QCOMPARE(model->rowCount(unitRow()), 16);
    QVERIFY(channel(11, LinkChannelTreeModel::TofEnColumn).data(Qt::CheckStateRole).isValid());
    QVERIFY(!channel(12, LinkChannelTreeModel::TofEnColumn).data(Qt::CheckStateRole).isValid());
    // With no reset bits yet, neither a channel nor the unit row offers a box.
    QVERIFY(!channel(0, LinkChannelTreeModel::ProgramColumn1).data(Qt::CheckStateRole).isValid());
    QVERIFY(!unitRow(LinkChannelTreeModel::ProgramColumn1).data(Qt::CheckStateRole).isValid());
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Reset"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("TOF sum thr"));
}

void tst_Gix16SfpModel::resetBitsAndTheirBuildParameters()
{
    QSignalSpy commits(model.get(), &LinkChannelTreeModel::configChanged);
    // The first number, 16, sizes the empty reset vector to 16 cleared bits, and the commit is out
    // before the call returns.
    model->setGixDesDecBp(unit, {16, 10, 32, 10, 1, 0});
    QCOMPARE(commits.count(), 1);
    QCOMPARE(model->getConfig().deviceConfigs.value(unit).gixDecDesReset, QVector<bool>(16, false));
    model->setGixDesDecBp(unit, {16, 10, 32, 10, 1, 0});
    // Neither the same parameters again nor those of a unit of another kind may cause a second
    // commit.
    model->setGixDesDecBp(DeviceIndex(0xE4, 1), {4, 0, 0, 0, 0, 0});
    QCOMPARE(commits.count(), 1);
    QCOMPARE(unitRow(LinkChannelTreeModel::ProgramColumn1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(model->setData(channel(3, LinkChannelTreeModel::ProgramColumn1), Qt::Checked, Qt::CheckStateRole));
    // One bit set of 16 leaves the unit's box partly checked.
    QCOMPARE(unitRow(LinkChannelTreeModel::ProgramColumn1).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    // Unlike the sizing above, an edit is committed later, from the event loop.
    QVERIFY(commits.wait(500));
    QVERIFY(commits.last().at(0).value<BaseDeviceAppConfig>().deviceConfigs.value(unit).gixDecDesReset.at(3));
}

void tst_Gix16SfpModel::sumThresholdOnTheUnitRow()
{
    const QModelIndex cell = unitRow(LinkChannelTreeModel::ProgramColumn2);
    QCOMPARE(cell.data(Qt::EditRole).toInt(), 0);
    QVERIFY(!cell.data(Qt::DisplayRole).isValid()); // shown by its editor only
    QVERIFY(!channel(0, LinkChannelTreeModel::ProgramColumn2).data(Qt::EditRole).isValid());
    QVERIFY(!model->index(0, LinkChannelTreeModel::ProgramColumn2).data(Qt::EditRole).isValid()); // "All"
    QSignalSpy commits(model.get(), &LinkChannelTreeModel::configChanged);
    // 70000 - 65536 = 4464 is what the configuration keeps; the edit is accepted, not refused.
    QVERIFY(model->setData(cell, 70000, Qt::EditRole)); // cut to 16 bits
    QVERIFY(!model->setData(channel(0, LinkChannelTreeModel::ProgramColumn2), 5, Qt::EditRole));
    QVERIFY(commits.wait(500));
    QCOMPARE(model->getConfig().deviceConfigs.value(unit).gix16SfpTofSumThr, quint16(70000 & 0xFFFF));
    model->setEditable(false);
    QVERIFY(!model->setData(cell, 3, Qt::EditRole));
}

void tst_Gix16SfpModel::ownChangesAreAnnounced()
{
    for (int what = 0; what < 2; ++what) {
        // Starting from the model's present configuration leaves one field different in each pass.
        // The resets grow from 0 to 16, but the luminosity vector already gives 16 rows, so the
        // change must come as dataChanged.
        BaseDeviceAppConfig next = model->getConfig();
        if (what == 0)
            next.findDevice(unit).gix16SfpTofSumThr = 9;
        else
            next.findDevice(unit).gixDecDesReset = QVector<bool>(16, true);
        QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
        model->setConfig(2 + what, next);
        QVERIFY2(!changes.isEmpty(), what == 0 ? "sum threshold" : "resets");
    }
}

QTEST_MAIN(tst_Gix16SfpModel)
#include "tst_Gix16SfpModel.moc"
