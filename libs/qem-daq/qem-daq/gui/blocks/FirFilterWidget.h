#pragma once
// The digital shaper (FIR filter): on/off, its setting value and the coefficients, typed as a list
// of integers within what the enabled boards' shapers were built with. Edits go out as
// firFilterConfigChanged; setFirFilterConfig never emits it. A list that does not fit is marked
// and not sent.

#include <lib-common/ConfigBlocks.h>
#include <lib-common/DeviceIndex.h>
#include <qem-daq/device/modules/FirFilterModule.h>

#include <QMap>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class HeldValueSpinBox;

class FirFilterWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int defaultMaxCoefficients = FirFilterModule::MAX_COEFFICIENTS;
    static constexpr int defaultCoefficientBits = 16;

    explicit FirFilterWidget(QWidget *parent = nullptr);
    ~FirFilterWidget() override;

    const FirFilterConfig &firFilterConfig() const { return m_config; }
    // The limits of the enabled boards that reported their build: the smallest of each.
    int maxCoefficients() const;
    int coefficientBits() const;

    QCheckBox *enableCheckBox() const { return m_enable; }
    HeldValueSpinBox *valueSpinBox() const { return m_value; }
    QLineEdit *coefficientsEdit() const { return m_coefficients; }
    QString errorText() const;

    // "1, -2, 3" (commas, blanks or both); empty text is no coefficients. An error text on refusal.
    static std::optional<QVector<short>> parseCoefficients(const QString &text, int maxCount, int bits, QString *error);
    static QString coefficientsText(const QVector<short> &coefficients);

public slots:
    void setFirFilterConfig(const FirFilterConfig &config);
    void setDeviceList(const DeviceIndexEnabledMap &list);
    void setFirFilterBp(const DeviceIndex &index, const FirFilterBuildParams &params);
    // Takes the coefficient text as typed (also on Return / leaving the field).
    void applyCoefficientsText();

signals:
    void firFilterConfigChanged(const FirFilterConfig &config) const;

private:
    void updateControls();
    void updateLimits();
    void edited();
    void showError(const QString &error);

    FirFilterConfig m_config;
    DeviceIndexEnabledMap m_deviceList;
    QMap<DeviceIndex, FirFilterBuildParams> m_buildParams;
    QCheckBox *m_enable;
    HeldValueSpinBox *m_value;
    QLineEdit *m_coefficients;
    QLabel *m_limits;
};
