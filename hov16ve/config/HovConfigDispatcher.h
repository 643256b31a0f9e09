#pragma once
// The counter program's configuration dispatcher: the framework's, plus the rules of this board
// family — plot slice times are limited, at most one board is enabled, each board's settings are
// fitted to its firmware's build parameters, and the histogram inputs can be reset to their own
// channels. Which board is kept when several were enabled is told in boardWarning (for the status
// bar) until the enabled set is another one.

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/device/modules/HovBuildParams.h>

class HovConfigDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT

public:
    // The process's dispatcher: a function-local static, built on first use.
    static HovConfigDispatcher *instance();

    explicit HovConfigDispatcher(QObject *parent = nullptr);
    ~HovConfigDispatcher() override;

    // Limits the plot slice times of the cached configuration.
    void check_config();
    // "More then one device in Hov16ve config! <kept> is used, <others> switched off"; empty when
    // the enabled set is not one the dispatcher cut down.
    QString boardWarning() const { return m_boardWarning; }

public slots:
    void setConfig(const BaseDeviceAppConfig &config) override;
    void setDeviceConfig(const DeviceIndex &index, const ModularDeviceConfig &config) override;
    void setBuildParameters(const DeviceIndex &index, const HovBuildParams &b_params);
    void resetConfigHistCh();

signals:
    void boardWarningChanged(const QString &warning) const;

protected:
    // Keeps one enabled board before the cache goes out.
    void sendConfigKeyCache() override;

private:
    void setBoardWarning(const QString &warning);

    QString m_boardWarning;
    DeviceIndex m_keptBoard;
};
