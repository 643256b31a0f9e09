/*
 * Puts an Ek24TtlIoWidget and a Close button into a dialog; the widget is the dialog's child and
 * is deleted with it, so a pointer from getTtlIoWidget must not outlive the dialog.
 */
#include "Ek24TtlIoDialog.h"

#include <qem-daq/gui/blocks/Ek24TtlIoWidget.h>
#include <qem-daq/gui/common/DialogEditorKeys.h>

#include <QDialogButtonBox>
#include <QVBoxLayout>

Ek24TtlIoDialog::Ek24TtlIoDialog(QWidget *parent) : QDialog(parent), m_widget(new Ek24TtlIoWidget(this))
{
    setWindowTitle(QStringLiteral("TTL input/output"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_widget);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 400);
    DialogEditorKeys::install(this);
}

Ek24TtlIoDialog::~Ek24TtlIoDialog() = default;
