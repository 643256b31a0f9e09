/*
 * Edits the sparse count and step in two spin boxes and keeps the accepted pair in m_params. An
 * operator's edit runs through edited(), which stores the new pair and emits it, while
 * setSparseParams fills the boxes with their signals blocked. The marker check box takes a
 * separate path and never touches m_params.
 */
#include "SparseDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMetaMethod>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

SparseDialog::SparseDialog(QWidget *parent)
    : QDialog(parent), m_count(new HeldValueSpinBox(this)), m_step(new HeldValueSpinBox(this)),
      m_showMarkers(new QCheckBox(tr("Show sparse markers"), this))
{
    setObjectName(QStringLiteral("SparseDialog"));
    setWindowTitle(tr("Sparse readout"));
    m_count->setObjectName(QStringLiteral("spinBoxSparseCount"));
    m_step->setObjectName(QStringLiteral("spinBoxSparseStep"));
    m_showMarkers->setObjectName(QStringLiteral("checkBoxShowSparseMarkers"));
    // Up to 65535, the range of quint16, so the casts in edited() lose nothing.
    m_count->setRange(0, std::numeric_limits<quint16>::max());
    m_step->setRange(0, std::numeric_limits<quint16>::max());

    auto *form = new QFormLayout;
    form->addRow(tr("Samples kept:"), m_count);
    form->addRow(tr("Sample step:"), m_step);
    form->addRow(QString(), m_showMarkers);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(m_count, QOverload<int>::of(&QSpinBox::valueChanged), this, &SparseDialog::edited);
    connect(m_step, QOverload<int>::of(&QSpinBox::valueChanged), this, &SparseDialog::edited);
    connect(m_showMarkers, &QCheckBox::toggled, this, &SparseDialog::showSparseMarkersUpdated);
    // Runs after setRange, because a spin box clamps a value to the range it has at that moment.
    setSparseParams(m_params);
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

SparseDialog::~SparseDialog() = default;

bool SparseDialog::isShowSparseMarkers() const
{
    return m_showMarkers->isChecked();
}

bool SparseDialog::hasMarkerDisplay() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&SparseDialog::showSparseMarkersUpdated));
}

void SparseDialog::setSparseParams(const SparseParams &params)
{
    m_params = params;
    // Without the blockers a change from 10/2 to 20/4 would call edited() after the first
    // setValue, which would read 20/2 and send out that mixed pair.
    const QSignalBlocker countBlocker(m_count);
    const QSignalBlocker stepBlocker(m_step);
    m_count->setValue(params.count);
    m_step->setValue(params.step);
}

void SparseDialog::setShowSparseMarkers(bool show)
{
    // Signals are not blocked here: a real change goes out as showSparseMarkersUpdated, while
    // setting the present state emits nothing.
    m_showMarkers->setChecked(show);
}

void SparseDialog::setEditable(bool editable)
{
    // The marker check box stays usable, since it changes no configuration.
    m_count->setEnabled(editable);
    m_step->setEnabled(editable);
}

void SparseDialog::edited()
{
    SparseParams params = m_params;
    params.count = quint16(m_count->value());
    params.step = quint16(m_step->value());
    if (params == m_params)
        return;
    m_params = params;
    emit sparseParamsChanged(m_params);
}
