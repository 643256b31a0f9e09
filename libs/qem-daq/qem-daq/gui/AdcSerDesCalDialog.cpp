/*
 * Collects the options for a calibration run and hands them on in the requestCalibration signal;
 * it performs no calibration itself. A click on Calibrate and a direct call of the calibrate slot
 * meet the same check of the button's enabled state, which setCalibrationEnabled controls from
 * outside. The shown device is not part of the signal.
 */
#include "AdcSerDesCalDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QVBoxLayout>

AdcSerDesCalDialog::AdcSerDesCalDialog(QWidget *parent)
    : QDialog(parent), m_deviceLabel(new QLabel(this)), m_hardMode(new QCheckBox(tr("Hard mode"), this)),
      m_directory(new QLineEdit(this)), m_browse(new QPushButton(tr("Browse..."), this)),
      m_calibrate(new QPushButton(tr("Calibrate"), this))
{
    setObjectName(QStringLiteral("AdcSerDesCalDialog"));
    setWindowTitle(tr("ADC deserializer calibration"));
    m_directory->setPlaceholderText(tr("no report files"));

    auto *directoryRow = new QHBoxLayout;
    directoryRow->addWidget(m_directory, 1);
    directoryRow->addWidget(m_browse);
    auto *form = new QFormLayout;
    form->addRow(tr("Selected device:"), m_deviceLabel);
    form->addRow(QString(), m_hardMode);
    form->addRow(tr("Report directory:"), directoryRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // ActionRole makes the button neither accept nor reject the dialog, so the window stays open
    // after a click.
    buttons->addButton(m_calibrate, QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Close carries the reject role; hiding the window keeps the entered options for the next
    // showing.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(m_calibrate, &QPushButton::clicked, this, &AdcSerDesCalDialog::calibrate);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // Cancelling returns an empty string, which leaves the present directory unchanged.
        const QString directory = QFileDialog::getExistingDirectory(this, tr("Report directory"), m_directory->text());
        if (!directory.isEmpty())
            m_directory->setText(directory);
    });
    onDeviceChange(DeviceIndex());
}

AdcSerDesCalDialog::~AdcSerDesCalDialog() = default;

bool AdcSerDesCalDialog::isHardMode() const
{
    return m_hardMode->isChecked();
}

QString AdcSerDesCalDialog::resultDirectory() const
{
    // Surrounding blanks are dropped, so a field of blanks gives an empty string, the same as no
    // directory.
    return m_directory->text().trimmed();
}

bool AdcSerDesCalDialog::hasCalibrationHandler() const
{
    // isSignalConnected is a protected member of QObject, so outside code has to ask through this
    // method.
    return isSignalConnected(QMetaMethod::fromSignal(&AdcSerDesCalDialog::requestCalibration));
}

bool AdcSerDesCalDialog::isCalibrationEnabled() const
{
    return m_calibrate->isEnabled();
}

void AdcSerDesCalDialog::setCalibrationEnabled(bool enabled)
{
    m_calibrate->setEnabled(enabled);
}

void AdcSerDesCalDialog::onDeviceChange(const DeviceIndex &index)
{
    m_device = index;
    m_deviceLabel->setText(index.isValid() ? index.toString() : tr("(none)"));
}

void AdcSerDesCalDialog::setHardMode(bool hardMode)
{
    m_hardMode->setChecked(hardMode);
}

void AdcSerDesCalDialog::setResultDirectory(const QString &directory)
{
    m_directory->setText(directory);
}

void AdcSerDesCalDialog::calibrate()
{
    // A disabled button emits no click, but this slot can also be called directly, so the state is
    // checked here too.
    if (!isCalibrationEnabled())
        return;
    emit requestCalibration(isHardMode(), resultDirectory());
}
