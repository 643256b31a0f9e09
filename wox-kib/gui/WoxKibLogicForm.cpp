/*
 * Keeps one copy of the trigger-logic block and mirrors it both ways: an edit changes the copy and
 * emits the whole block, while a received block replaces the copy and is drawn without signalling.
 * Both directions stop when the value equals the held one, which ends the round trip of an edit
 * that comes back. The physical-trigger boxes pass through PhyTrigLut to become the table and are
 * drawn back from it.
 */
#include "WoxKibLogicForm.h"

#include "PhyTrigLut.h"
#include "ui_WoxKibLogicForm.h"

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QCheckBox>
#include <QDebug>
#include <QSignalBlocker>

namespace {

// Built when the program is loaded.
const QStringList phyTrigNames{QStringLiteral("RZV East"),     QStringLiteral("RZV West"), QStringLiteral("RZV Vertex"),
                               QStringLiteral("TOF"),          QStringLiteral("Luminosity"), QStringLiteral("PENOX"),
                               QStringLiteral("TPC Laser #0"), QStringLiteral("TPC Laser #1")};

QString unknownChName(int n)
{
    return QStringLiteral("Unknown ch #%1").arg(n);
}

void selectData(QComboBox *combo, int value)
{
    // An unlisted value such as 2 makes findData return -1 and leaves the combo box without a
    // selection. Unblocked, that would run the slot with index -1, whose missing data reads as 0,
    // and overwrite the held value.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findData(value));
}

} // namespace

// The physical-trigger names serve only inputs 0 to 4, because the two numberings part at 5:
// physical trigger 5 is "PENOX", input 5 is "PENOX East #0". Input 12 gives "PENOX West #2".
QString getWoxKibInputChName(int input)
{
    if (input >= 0 && input <= 4)
        return phyTrigNames.at(input);
    if (input >= 5 && input <= 9)
        return QStringLiteral("PENOX East #%1").arg(input - 5);
    if (input >= 10 && input <= 14)
        return QStringLiteral("PENOX West #%1").arg(input - 10);
    if (input == 15 || input == 16)
        return QStringLiteral("TPC Laser #%1").arg(input - 15);
    return unknownChName(input);
}

WoxKibLogicForm::WoxKibLogicForm(QWidget *parent) : QWidget(parent), ui(new Ui::WoxKibLogicForm)
{
    // This also connects the on_... slots by object name, so a control renamed in the form loses
    // its slot without a build error.
    ui->setupUi(this);
    initPenoxLogic(ui->comboBoxEast, ui->spinBoxEastThr);
    initPenoxLogic(ui->comboBoxWest, ui->spinBoxWestThr);
    {
        const QSignalBlocker blocker(ui->comboBoxOut);
        ui->comboBoxOut->addItem(QStringLiteral("OR between East-West"), 0);
        ui->comboBoxOut->addItem(QStringLiteral("AND between East-West"), 1);
    }
    initPhyTrigs(quint16(phyTrigNames.size()));
    // The held defaults from the start, not the first items; the table is shown as set up (OR,
    // nothing ticked: no trigger), which is what the held empty table means.
    showLogic();
    EditorWheelGuard::guardAll(this);
}

WoxKibLogicForm::~WoxKibLogicForm()
{
    delete ui;
}

void WoxKibLogicForm::initPenoxLogic(QComboBox *combo, HeldValueSpinBox *spin)
{
    // The first item added to an empty combo box moves its index from -1 to 0, which would run the
    // connected slot and could replace the held default.
    const QSignalBlocker comboBlocker(combo);
    const QSignalBlocker spinBlocker(spin);
    combo->addItem(QStringLiteral("Common OR"), 0);
    combo->addItem(QStringLiteral("Common AND"), 1);
    combo->addItem(QStringLiteral("Majority"), 3);
    spin->setMaximum(5);
}

void WoxKibLogicForm::initPhyTrigs(unsigned short count)
{
    if (count > maxPhyTrigs) {
        qWarning().noquote() << QStringLiteral("A controller reports %1 physical triggers; %2 are shown, %3 enter the table")
                                    .arg(count)
                                    .arg(maxPhyTrigs)
                                    .arg(PhyTrigLut::Inputs);
        count = maxPhyTrigs;
    }
    // The list never shrinks, so a controller with fewer inputs does not remove boxes another one
    // needs.
    if (count <= m_phyTrigCount)
        return;
    m_phyTrigCount = count;
    for (int n = ui->verticalLayoutPhyTrigs->count(); n < count; ++n) {
        auto *box = new QCheckBox(n < phyTrigNames.size() ? phyTrigNames.at(n) : unknownChName(n), ui->groupBoxPhy);
        // updateLutConfigByGui and showTable find a box's input by this number, not by its place
        // in the layout.
        box->setProperty("val", n);
        // Inputs from 8 on have no place in the table's index.
        box->setEnabled(n < PhyTrigLut::Inputs);
        ui->verticalLayoutPhyTrigs->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &WoxKibLogicForm::updateLutConfigByGui);
    }
    // New boxes are unticked: the table they give is the one held, so nothing is sent.
}

void WoxKibLogicForm::updateLutConfigByGui()
{
    PhyTrigLut::Logic logic;
    logic.orMode = ui->radioButtonPhyOr->isChecked();
    for (const QCheckBox *box : ui->groupBoxPhy->findChildren<QCheckBox *>()) {
        const int n = box->property("val").toInt();
        if (box->isChecked() && n >= 0 && n < PhyTrigLut::Inputs)
            logic.mask |= quint16(1u << n);
    }
    const QVector<unsigned short> table = PhyTrigLut::encode(logic);
    // When the choice moves from one radio button to the other, both emit toggled and this runs
    // twice; the second pass ends here.
    if (table == config.phyTrigLut)
        return;
    config.phyTrigLut = table;
    emit woxKibConfigChanged(config);
}

void WoxKibLogicForm::setWoxKibConfig(const WoxKibConfig &newConfig)
{
    if (newConfig == config)
        return;
    config = newConfig;
    showLogic();
    showTable();
}

void WoxKibLogicForm::showLogic()
{
    selectData(ui->comboBoxEast, config.eastLogic);
    ui->spinBoxEastThr->showHeld(config.eastThr);
    selectData(ui->comboBoxWest, config.westLogic);
    ui->spinBoxWestThr->showHeld(config.westThr);
    selectData(ui->comboBoxOut, config.outLogic);
}

void WoxKibLogicForm::showTable()
{
    // A table that is neither a plain OR nor a plain AND is shown only approximately: entries 1
    // and 6 alone appear as an OR of input 0. The held table stays as received until the operator
    // changes a box or the mode.
    const PhyTrigLut::Logic logic = PhyTrigLut::decode(config.phyTrigLut);
    // Without this, the first setChecked that changes a control would encode half-drawn boxes into
    // the held table.
    const RecursiveWidgetSignalBlocker blocker(ui->groupBoxPhy);
    (logic.orMode ? ui->radioButtonPhyOr : ui->radioButtonPhyAnd)->setChecked(true);
    for (QCheckBox *box : ui->groupBoxPhy->findChildren<QCheckBox *>()) {
        const int n = box->property("val").toInt();
        box->setChecked(n >= 0 && n < 16 && (logic.mask & (1u << n)));
    }
}

void WoxKibLogicForm::setWoxKibBp(const DeviceIndex &index, const WoxKibBuildParams &bp)
{
    const auto it = bpMap.constFind(index);
    if (it != bpMap.constEnd() && *it == bp)
        return;
    bpMap.insert(index, bp);
    initPhyTrigs(bp.nPhyTrig);
}

template<class T>
void WoxKibLogicForm::edit(T WoxKibConfig::*member, T value)
{
    // Drops values already held, so a control that repeats its value sends nothing.
    if (config.*member == value)
        return;
    config.*member = value;
    emit woxKibConfigChanged(config);
}

void WoxKibLogicForm::on_comboBoxEast_currentIndexChanged(int index)
{
    edit(&WoxKibConfig::eastLogic, qint32(ui->comboBoxEast->itemData(index).toUInt()));
}

void WoxKibLogicForm::on_spinBoxEastThr_valueChanged(int value)
{
    edit(&WoxKibConfig::eastThr, quint8(value));
}

void WoxKibLogicForm::on_comboBoxWest_currentIndexChanged(int index)
{
    edit(&WoxKibConfig::westLogic, qint32(ui->comboBoxWest->itemData(index).toUInt()));
}

void WoxKibLogicForm::on_spinBoxWestThr_valueChanged(int value)
{
    edit(&WoxKibConfig::westThr, quint8(value));
}

void WoxKibLogicForm::on_comboBoxOut_currentIndexChanged(int index)
{
    edit(&WoxKibConfig::outLogic, qint32(ui->comboBoxOut->itemData(index).toUInt()));
}

void WoxKibLogicForm::on_radioButtonPhyOr_toggled(bool)
{
    updateLutConfigByGui();
}

void WoxKibLogicForm::on_radioButtonPhyAnd_toggled(bool)
{
    updateLutConfigByGui();
}
