/*
 * Collects the options of a calibration, emits them as a request and gathers the results in a tree
 * with one row per device. The dialog calibrates nothing itself: calibrate() empties the tree and
 * emits requestCalibration, and the results come back through setCalibrationResult. Rows are found
 * again by the DeviceIndex kept in their item data. The device given to onDeviceChange is not part
 * of the request.
 */
#include "AdcSerDesCalDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

AdcSerDesCalDialog::AdcSerDesCalDialog(QWidget *parent)
    : QDialog(parent), m_deviceLabel(new QLabel(this)), m_hardMode(new QCheckBox(tr("Hard mode"), this)),
      m_directory(new QLineEdit(this)), m_browse(new QPushButton(tr("Browse..."), this)),
      m_calibrate(new QPushButton(tr("Calibrate"), this)), m_results(new QTreeWidget(this))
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
    buttons->addButton(m_calibrate, QDialogButtonBox::ActionRole);
    m_results->setObjectName(QStringLiteral("treeWidgetResults"));
    m_results->setHeaderLabels({tr("Device / lane"), tr("Result"), tr("Report file")});
    m_results->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_results->setRootIsDecorated(true);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("Last calibration:"), this));
    layout->addWidget(m_results, 1);
    layout->addWidget(buttons);

    // Close only hides the dialog, so the options and the last results are still there when it is
    // shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(m_calibrate, &QPushButton::clicked, this, &AdcSerDesCalDialog::calibrate);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString directory = QFileDialog::getExistingDirectory(this, tr("Report directory"), m_directory->text());
        // A cancelled chooser returns an empty string, which must not wipe the directory already
        // entered.
        if (!directory.isEmpty())
            m_directory->setText(directory);
    });
    // Fills the device label before the first selection arrives.
    onDeviceChange(DeviceIndex());
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

AdcSerDesCalDialog::~AdcSerDesCalDialog() = default;

bool AdcSerDesCalDialog::isHardMode() const
{
    return m_hardMode->isChecked();
}

QString AdcSerDesCalDialog::resultDirectory() const
{
    // Trimmed, so that a field holding only spaces counts as empty, the state the placeholder
    // describes.
    return m_directory->text().trimmed();
}

bool AdcSerDesCalDialog::hasCalibrationHandler() const
{
    // Needs to be a member, as QObject::isSignalConnected is protected.
    return isSignalConnected(QMetaMethod::fromSignal(&AdcSerDesCalDialog::requestCalibration));
}

bool AdcSerDesCalDialog::isCalibrationEnabled() const
{
    return m_calibrate->isEnabled();
}

void AdcSerDesCalDialog::setCalibrationEnabled(bool enabled)
{
    // The button's state is the only record of the permission. isCalibrationEnabled() reads it
    // back, so disabling the whole dialog blocks calibrate() as well.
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
    // The slot is public and can be called without the button, so the permission is checked here
    // too.
    if (!isCalibrationEnabled())
        return;
    // Cleared before the signal: a directly connected receiver may deliver results during the
    // emit, and clearing afterwards would lose them.
    m_results->clear();
    emit requestCalibration(isHardMode(), resultDirectory());
}

void AdcSerDesCalDialog::setCalibrationResult(const DeviceIndex &index, bool ok, const QString &report,
                                              const QString &reportFile)
{
    QTreeWidgetItem *row = nullptr;
    // The search compares the stored index, not the text shown, and ends at the first match.
    for (int i = 0; i < m_results->topLevelItemCount() && !row; ++i)
        if (m_results->topLevelItem(i)->data(0, Qt::UserRole).value<DeviceIndex>() == index)
            row = m_results->topLevelItem(i);
    if (!row) {
        row = new QTreeWidgetItem(m_results);
        row->setData(0, Qt::UserRole, QVariant::fromValue(index));
    }
    // takeChildren() hands over ownership, so the old lanes are deleted here. A second result for
    // the same device thus replaces its lanes instead of adding to them.
    qDeleteAll(row->takeChildren());
    row->setText(0, index.toString());
    row->setText(1, ok ? tr("done") : tr("failed"));
    row->setForeground(1, ok ? QColor(Qt::darkGreen) : QColor(Qt::red));
    row->setText(2, reportFile);
    // "lane N: delay D" or "lane N: no lock", as the board's calibration reports them.
    for (const QString &line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first colon splits: "lane 3: delay 12" has it at 6 and gives "lane 3" and
        // "delay 12". A line without a colon, or starting with one, goes whole into the first
        // column.
        const int colon = line.indexOf(QLatin1Char(':'));
        auto *lane = new QTreeWidgetItem(row);
        lane->setText(0, colon > 0 ? line.left(colon).trimmed() : line);
        lane->setText(1, colon > 0 ? line.mid(colon + 1).trimmed() : QString());
    }
    row->setExpanded(true);
}
