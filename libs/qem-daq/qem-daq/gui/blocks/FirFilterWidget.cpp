/*
 * Edits one FirFilterConfig through a check box, a number field and a free-text coefficient list.
 * The first two go through edited(), while the text goes through applyCoefficientsText(), which
 * parses it and stores it if the complete list is valid. Both paths compare with m_config and
 * store the new state before emitting. The device list and the build parameters feed the count and
 * width limits that the parser applies and the label shows.
 */
#include "FirFilterWidget.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <limits>

FirFilterWidget::FirFilterWidget(QWidget *parent)
    : QWidget(parent), m_enable(new QCheckBox(tr("Enabled"), this)), m_value(new HeldValueSpinBox(this)),
      m_coefficients(new QLineEdit(this)), m_limits(new QLabel(this))
{
    m_value->setRange(0, std::numeric_limits<int>::max());
    m_coefficients->setPlaceholderText(tr("coefficients, e.g. 1, 2, 1"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_enable);
    form->addRow(tr("Setting:"), m_value);
    form->addRow(tr("Coefficients:"), m_coefficients);
    form->addRow(m_limits);
    connect(m_enable, &QCheckBox::toggled, this, &FirFilterWidget::edited);
    connect(m_value, qOverload<int>(&QSpinBox::valueChanged), this, &FirFilterWidget::edited);
    connect(m_coefficients, &QLineEdit::editingFinished, this, &FirFilterWidget::applyCoefficientsText);
    updateLimits();
    updateControls();
    EditorWheelGuard::guardAll(this);
}

FirFilterWidget::~FirFilterWidget() = default;

int FirFilterWidget::maxCoefficients() const
{
    int result = defaultMaxCoefficients;
    for (auto it = m_buildParams.cbegin(); it != m_buildParams.cend(); ++it)
        if (m_deviceList.value(it.key()).enabled)
            result = qMin(result, int(it.value().maxCoefficients));
    return result;
}

int FirFilterWidget::coefficientBits() const
{
    // Starts at the widest supported width and narrows to the smallest one among the enabled
    // boards. A reported width of 0 is passed over, so it cannot shrink the range.
    int result = defaultCoefficientBits;
    for (auto it = m_buildParams.cbegin(); it != m_buildParams.cend(); ++it)
        if (m_deviceList.value(it.key()).enabled && it.value().coefficientBits > 0)
            result = qMin(result, int(it.value().coefficientBits));
    return result;
}

QString FirFilterWidget::errorText() const
{
    // The tooltip is the one place where the message is kept; showError() writes it and clears it
    // with an empty string.
    return m_coefficients->toolTip();
}

std::optional<QVector<short>> FirFilterWidget::parseCoefficients(const QString &text, int maxCount, int bits,
                                                                   QString *error)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    // Clamping to 16 bits keeps the shift in range and makes the later cast to short lossless. For
    // 8 bits the limits become -128 and 127.
    bits = qBound(1, bits, 16);
    const int high = (1 << (bits - 1)) - 1;
    const int low = -(1 << (bits - 1));
    if (parts.size() > maxCount) {
        if (error)
            *error = tr("%1 coefficients, at most %2 allowed").arg(parts.size()).arg(maxCount);
        return std::nullopt;
    }
    QVector<short> result;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // One bad entry refuses the whole list, so a partly parsed set is not returned. Fractions
        // such as 1.5 fail in toInt(), and 128 fails the range check at 8 bits.
        if (!ok || value < low || value > high) {
            if (error)
                *error = tr("'%1' is not a coefficient (%2 to %3)").arg(part.left(16)).arg(low).arg(high);
            return std::nullopt;
        }
        result.append(short(value));
    }
    return result;
}

QString FirFilterWidget::coefficientsText(const QVector<short> &coefficients)
{
    QStringList parts;
    for (short value : coefficients)
        parts << QString::number(value);
    return parts.join(QStringLiteral(", "));
}

void FirFilterWidget::setFirFilterConfig(const FirFilterConfig &config)
{
    // An equal configuration leaves the fields alone, so text that is still being typed, or was
    // refused and marked, survives a repeated update.
    if (config == m_config)
        return;
    m_config = config;
    updateControls();
}

void FirFilterWidget::setDeviceList(const DeviceIndexEnabledMap &list)
{
    m_deviceList = list;
    updateLimits();
}

void FirFilterWidget::setFirFilterBp(const DeviceIndex &index, const FirFilterBuildParams &params)
{
    m_buildParams.insert(index, params);
    updateLimits();
}

void FirFilterWidget::updateControls()
{
    // Without the blocker, setChecked() could run edited() while the number field still shows the
    // old value, and that value would overwrite the one just received in m_config.
    const RecursiveWidgetSignalBlocker blocker(this);
    m_enable->setChecked(m_config.auxFlag != 0);
    m_value->showHeld(m_config.auxValue);
    m_coefficients->setText(coefficientsText(m_config.coefficients));
    showError(QString());
}

void FirFilterWidget::updateLimits()
{
    m_limits->setText(tr("Up to %1 coefficients of %2 bits").arg(maxCoefficients()).arg(coefficientBits()));
}

void FirFilterWidget::showError(const QString &error)
{
    m_coefficients->setToolTip(error);
    m_coefficients->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("background: #ffcc44"));
}

void FirFilterWidget::applyCoefficientsText()
{
    QString error;
    const auto coefficients = parseCoefficients(m_coefficients->text(), maxCoefficients(), coefficientBits(), &error);
    if (!coefficients) {
        // The refused text stays in the field for correction, while m_config keeps the last
        // accepted coefficients.
        showError(error);
        return;
    }
    showError(QString());
    // editingFinished also comes when the field loses focus unchanged, and a different spelling
    // such as "1 2" for "1, 2" parses to the same list; neither is sent again.
    if (*coefficients == m_config.coefficients)
        return;
    m_config.coefficients = *coefficients;
    emit firFilterConfigChanged(m_config);
}

void FirFilterWidget::edited()
{
    // Starting from the stored configuration keeps the last accepted coefficients, whatever the
    // text field currently holds.
    FirFilterConfig config = m_config;
    config.auxFlag = m_enable->isChecked() ? 1 : 0;
    config.auxValue = quint32(m_value->heldValue());
    if (config == m_config)
        return;
    m_config = config;
    emit firFilterConfigChanged(m_config);
}
