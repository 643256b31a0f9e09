#pragma once
// Waveform baseline correction: on/off and the values shared by every channel without an entry of
// its own (window, hysteresis, threshold, limits). The baseline offset comes from calibration and
// is only shown. Edits go out as waveBlcConfigChanged; setWaveBlcConfig never emits it.

#include <lib-common/ConfigBlocks.h>

#include <QWidget>

class QCheckBox;
class QLabel;
class HeldValueSpinBox;

class WaveBlcWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WaveBlcWidget(QWidget *parent = nullptr);
    ~WaveBlcWidget() override;

    const WaveBlcConfig &waveBlcConfig() const { return m_config; }
    QCheckBox *enableCheckBox() const { return m_enable; }
    HeldValueSpinBox *windowSpinBox() const { return m_window; }
    HeldValueSpinBox *hysteresisSpinBox() const { return m_hysteresis; }
    HeldValueSpinBox *thresholdSpinBox() const { return m_threshold; }
    HeldValueSpinBox *lowLimitSpinBox() const { return m_low; }
    HeldValueSpinBox *highLimitSpinBox() const { return m_high; }

public slots:
    void setWaveBlcConfig(const WaveBlcConfig &config);

signals:
    void waveBlcConfigChanged(const WaveBlcConfig &config) const;

private:
    void updateControls();
    void edited();

    WaveBlcConfig m_config;
    QCheckBox *m_enable;
    HeldValueSpinBox *m_window;
    HeldValueSpinBox *m_hysteresis;
    HeldValueSpinBox *m_threshold;
    HeldValueSpinBox *m_low;
    HeldValueSpinBox *m_high;
    QLabel *m_offset;
};
