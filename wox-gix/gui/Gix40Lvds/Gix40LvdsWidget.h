#pragma once
// The view of the 40-LVDS units' tree: a spin box for the shaper of every module and of the
// luminosity inputs; the DecDes reset column is hidden.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/gui/models/ConfigTreeWidget.h>

class Gix40LvdsModel;

class Gix40LvdsWidget : public ConfigTreeWidget
{
    Q_OBJECT

public:
    explicit Gix40LvdsWidget(QWidget *parent = nullptr);
    ~Gix40LvdsWidget() override;

    Gix40LvdsModel *model() const { return m_model; }

    BaseDeviceAppConfig config;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

protected:
    void addDelegate(const QModelIndex &index) override;

private:
    Gix40LvdsModel *m_model;
};
