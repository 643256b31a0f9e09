/*
 * Holds the marker list as the operator typed it and publishes a cleaned copy after each edit. The
 * slots store a changed value and emit logIntConfigChanged, which feeds the table model as well as
 * any other listener. setLogIntConfig goes the other way: it stores the values first and then
 * updates the check box and the count, so that their slots find nothing new and stay silent. The
 * marker row is adjusted to match the list, and the dialog's width follows it.
 */
#include "HovLogIntegralDialog.h"

#include "HovLogIntegralModel.h"
#include "ui_HovLogIntegralDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/ScreenFit.h>

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>

namespace {
// The label and the spin box of one marker both carry its position under this name; widgets
// without it are left alone.
const char *const IdProperty = "id";
}

HovLogIntegralDialog::HovLogIntegralDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui_HovLogIntegralDialog), model(new HovLogIntegralModel(this))
{
    // Lets the two types travel through queued signals.
    qRegisterMetaType<HovLogIntegralConfig>("HovLogIntegralConfig");
    qRegisterMetaType<HovLogIntegralStatus>("HovLogIntegralStatus");
    ui->setupUi(this);
    formWidth = width();
    ui->treeView->setModel(model);
    ui->treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The view collapses its rows on a model reset.
    connect(model, &QAbstractItemModel::modelReset, ui->treeView, &QTreeView::expandAll);
    connect(this, &HovLogIntegralDialog::logIntConfigChanged, model, &HovLogIntegralModel::setLogIntConfig);
    connect(this, &HovLogIntegralDialog::logIntStatusUpdated, model, &HovLogIntegralModel::setLogIntStatus);
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

HovLogIntegralDialog::~HovLogIntegralDialog()
{
    delete ui;
}

// Markers 500, 0, 100, 500 give 100, 500. After sorting, repeats are neighbours, so comparing with
// the last kept marker is enough.
HovLogIntegralConfig HovLogIntegralDialog::getFixedConfig() const
{
    HovLogIntegralConfig cfg;
    cfg.en = en;
    QVector<qint32> sorted = markers;
    std::sort(sorted.begin(), sorted.end());
    for (qint32 marker : qAsConst(sorted))
        if (marker != 0 && (cfg.markers.isEmpty() || cfg.markers.constLast() != marker))
            cfg.markers.append(marker);
    return cfg;
}

void HovLogIntegralDialog::sendConfig() const
{
    emit logIntConfigChanged(getFixedConfig());
}

void HovLogIntegralDialog::on_checkBoxEn_toggled(bool checked)
{
    if (checked == en)
        return;
    en = checked;
    sendConfig();
}

void HovLogIntegralDialog::on_spinBoxCnt_valueChanged(int num)
{
    if (num == markers.size() || num < 0)
        return;
    // New markers start at 0, which getFixedConfig drops, so they add no interval until given a
    // value.
    markers.resize(num);
    updateFormLayout();
    sendConfig();
}

void HovLogIntegralDialog::markerValueChanged(int val)
{
    // One slot serves every marker's spin box; the sender's position says which marker changed.
    const QObject *editor = sender();
    if (!editor)
        return;
    bool ok = false;
    const uint id = editor->property(IdProperty).toUInt(&ok);
    if (!ok || id >= uint(markers.size()))
        return;
    markers[int(id)] = val;
    emit logIntConfigChanged(getFixedConfig());
}

void HovLogIntegralDialog::updateFormLayout()
{
    QHBoxLayout *layout = ui->horizontalLayoutMarkers;
    const int n = markers.size();
    int largest = -1;
    // Backwards, because takeAt shifts the items behind the removed one.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget *widget = layout->itemAt(i)->widget();
        if (!widget)
            continue;
        bool ok = false;
        const int id = widget->property(IdProperty).toInt(&ok);
        if (!ok)
            continue;
        if (id >= n) {
            // Out of the layout now, so a second call before the deletion does not count it.
            delete layout->takeAt(i);
            // takeAt gives up only the layout's item; the widget still belongs to the dialog and
            // would stay visible.
            widget->hide();
            widget->deleteLater();
        } else {
            largest = std::max(largest, id);
        }
    }
    // Kept editors cover positions 0 to largest, so only the tail is missing.
    for (int i = largest + 1; i < n; ++i) {
        auto *label = new QLabel(tr("Mark #%1:").arg(i), this);
        QMargins margins = label->contentsMargins();
        margins.setLeft(margins.left() + 10);
        label->setContentsMargins(margins);
        label->setProperty(IdProperty, i);
        layout->addWidget(label, 0, Qt::AlignLeft);
        label->show(); // counted in the row's width now, not once the layout shows it

        auto *spinBox = new HeldValueSpinBox(this);
        spinBox->setProperty(IdProperty, i);
        // Set before the value, because a QSpinBox tops out at 99 by default.
        spinBox->setMaximum(2147483647);
        spinBox->setGroupSeparatorShown(true);
        spinBox->showHeld(markers.at(i));
        EditorWheelGuard::guard(spinBox);
        layout->addWidget(spinBox, 0, Qt::AlignLeft);
        spinBox->show();
        // Connected last, so that showing the first value does not count as an edit.
        connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &HovLogIntegralDialog::markerValueChanged);
    }
    fitWidthToMarkers();
}

void HovLogIntegralDialog::fitWidthToMarkers()
{
    // As wide as the markers need, not below the form's width, never wider than the screen: the
    // marker row scrolls beyond that. The row's editors changed just now: the hints are asked anew.
    ui->scrollAreaMarkers->updateGeometry();
    ui->horizontalLayout->invalidate();
    int wanted = std::max(formWidth, sizeHint().width());
    if (const QScreen *shown = screen()) {
        const QMargins frame = ScreenFit::frameMargins(this);
        // The frame is taken off because resize sets the size without it.
        wanted = std::min(wanted, shown->availableGeometry().width() - frame.left() - frame.right());
    }
    if (wanted != width())
        resize(wanted, height());
    if (isVisible())
        ScreenFit::fitIntoScreen(this);
}

void HovLogIntegralDialog::setLogIntConfig(const HovLogIntegralConfig &cfg)
{
    // Compares with the markers as set, not the cleaned ones, so a new order alone counts as a
    // change.
    if (cfg.en == en && cfg.markers == markers)
        return;
    en = cfg.en;
    markers = cfg.markers;
    // The table's intervals come from the cleaned markers; the dialog keeps them as set.
    model->setLogIntConfig(getFixedConfig());
    ui->checkBoxEn->setChecked(en);
    ui->spinBoxCnt->showHeld(markers.size());
    updateFormLayout();
    // Editors kept from before show the adopted values too.
    QHBoxLayout *layout = ui->horizontalLayoutMarkers;
    for (int i = 0; i < layout->count(); ++i) {
        // Labels carry the position too, so the widget's type is checked first.
        auto *spinBox = qobject_cast<HeldValueSpinBox *>(layout->itemAt(i)->widget());
        bool ok = false;
        const int id = spinBox ? spinBox->property(IdProperty).toInt(&ok) : -1;
        if (ok && id >= 0 && id < markers.size())
            spinBox->showHeld(markers.at(id));
    }
}
