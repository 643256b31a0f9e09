#pragma once
// The controllers' channels as a tree ("All", one row per enabled controller of kind 0xE6, one per
// input channel): per channel the input shaper and delay of the trigger logic (spin boxes in
// columns 1 and 2) and the TOF and luminosity enables, edited into the model's copy of the
// configuration and committed 100 ms after the last edit; and the channel's link status and
// receive code-error counter.

#include <qem-daq/device/modules/WoxKibModule.h>
#include <qem-daq/gui/models/LinkChannelTreeModel.h>

#include <QMap>

class WoxKibChModel : public LinkChannelTreeModel
{
    Q_OBJECT

public:
    static constexpr DeviceId kind = 0xE6;

    explicit WoxKibChModel(QObject *parent = nullptr);
    ~WoxKibChModel() override;

    // One entry per enabled controller: its channels, the number of its input delays or the
    // channels its build parameters report when that is more.
    static QMap<DeviceIndex, int> buildNchMap(const BaseDeviceAppConfig &config,
                                              const QMap<DeviceIndex, WoxKibBuildParams> &kibBpMap);

public slots:
    // Brings a controller's shapers and delays to its channel count (new ones 0).
    void setWoxKibBp(const DeviceIndex &index, const WoxKibBuildParams &bp);

protected:
    QMap<DeviceIndex, int> buildNchMap(const BaseDeviceAppConfig &config) const override;
    // The shapers and delays show in the spin boxes: a change of them alone is a change too.
    bool shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const override;
    QString programHeader(int column) const override;
    QVariant programData(const LinkChannelTreeItem *item, int column, int role) const override;
    bool setProgramData(const LinkChannelTreeItem *item, int column, const QVariant &value, int role) override;
    Qt::ItemFlags programFlags(const LinkChannelTreeItem *item, int column) const override;

private:
    QMap<DeviceIndex, WoxKibBuildParams> kibBpMap;
};
