/*
 * Edits one Ad5622Config through a checkable group, two version buttons and two spin boxes. Each
 * edit slot changes its own part of config and emits the whole of it, so the receiver always gets
 * all three settings together. Values from outside replace config and are shown by reset_gui()
 * with signals blocked, which keeps them from being emitted again.
 */
#include "PreamplifierDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include "ui_PreamplifierDialog.h"

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QSignalBlocker>

namespace {

constexpr quint16 versionNone = 0;
constexpr quint16 version1 = 2;
constexpr quint16 version2 = 3;

} // namespace

PreamplifierDialog::PreamplifierDialog(QWidget *parent) : QDialog(parent), ui(new Ui::PreamplifierDialog)
{
    ui->setupUi(this);
    reset_gui();
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

PreamplifierDialog::~PreamplifierDialog()
{
    delete ui;
}

QGroupBox *PreamplifierDialog::groupBox() const
{
    return ui->groupBox;
}

QRadioButton *PreamplifierDialog::radioButtonVersion1() const
{
    return ui->radioButtonVersion1;
}

QRadioButton *PreamplifierDialog::radioButtonVersion2() const
{
    return ui->radioButtonVersion2;
}

HeldValueSpinBox *PreamplifierDialog::spinBoxBaseline() const
{
    return ui->spinBoxBaseline;
}

HeldValueSpinBox *PreamplifierDialog::spinBoxLevel() const
{
    return ui->spinBoxLevel;
}

void PreamplifierDialog::setPreamplifierConfig(const Ad5622Config &newConfig)
{
    config = newConfig;
    reset_gui();
}

// Unchecking the group changes just the version; baseline and level stay in config and are sent
// along, ready for the next time the group is checked.
void PreamplifierDialog::on_groupBox_toggled(bool checked)
{
    if (!checked) {
        config.version = versionNone;
    } else {
        // A checked group always names the version it sends: with none chosen yet, "Version 1".
        if (!ui->radioButtonVersion1->isChecked() && !ui->radioButtonVersion2->isChecked()) {
            // Without the blocker, checking the button would run its own toggled slot and the same
            // configuration would be emitted twice.
            const QSignalBlocker blocker(ui->radioButtonVersion1);
            ui->radioButtonVersion1->setChecked(true);
        }
        if (ui->radioButtonVersion1->isChecked())
            config.version = version1;
        if (ui->radioButtonVersion2->isChecked())
            config.version = version2;
    }
    emit preamplifierConfigChanged(config);
}

void PreamplifierDialog::on_radioButtonVersion1_toggled(bool checked)
{
    // Choosing the other button toggles this one off as well; ignoring that half leaves one
    // emission per change of version.
    if (!checked)
        return;
    config.version = version1;
    emit preamplifierConfigChanged(config);
}

void PreamplifierDialog::on_radioButtonVersion2_toggled(bool checked)
{
    if (!checked)
        return;
    config.version = version2;
    emit preamplifierConfigChanged(config);
}

void PreamplifierDialog::on_spinBoxBaseline_valueChanged(int baseline)
{
    config.baseline = quint16(baseline);
    emit preamplifierConfigChanged(config);
}

void PreamplifierDialog::on_spinBoxLevel_valueChanged(int level)
{
    config.level = quint16(level);
    emit preamplifierConfigChanged(config);
}

// With version 0 neither radio button is touched, so the version shown last stays selected and is
// the one sent when the user checks the group again.
void PreamplifierDialog::reset_gui()
{
    const RecursiveWidgetSignalBlocker blocker(this);
    ui->spinBoxBaseline->showHeld(config.baseline);
    ui->spinBoxLevel->showHeld(config.level);
    // The group is checked exactly when the boards get a preamplifier version (0: none).
    ui->groupBox->setChecked(config.version != versionNone);
    if (config.version == version1)
        ui->radioButtonVersion1->setChecked(true);
    if (config.version == version2)
        ui->radioButtonVersion2->setChecked(true);
}
