#pragma once
// The 16-SFP units (kind 0xE5) as a tree of their SFP channels: per channel the DecDes reset bit,
// the TOF and luminosity enables and the link status, per unit the TOF sum threshold.

#include <qem-daq/device/modules/GixDecDesModule.h>
#include <qem-daq/gui/models/LinkChannelTreeModel.h>

class Gix16SfpModel : public LinkChannelTreeModel
{
    Q_OBJECT

public:
    explicit Gix16SfpModel(QObject *parent = nullptr);
    ~Gix16SfpModel() override;

    QMap<DeviceIndex, GixDecDesBuildParams> decDesBpMap;

public slots:
    // Brings the DecDes reset bits to the channel count (new bits clear).
    void setGixDesDecBp(const DeviceIndex &index, const GixDecDesBuildParams &bp);

protected:
    // Enabled units of the kind; the longest of their TOF enables, luminosity enables and resets.
    QMap<DeviceIndex, int> buildNchMap(const BaseDeviceAppConfig &appConfig) const override;
    // Besides the enables, the resets and the sum threshold count as shown.
    bool shownValuesDiffer(const ModularDeviceConfig &held, const ModularDeviceConfig &incoming) const override;
    const QVector<bool> *checkVector(const ModularDeviceConfig &board, int column) const override;
    QString programHeader(int column) const override;
    QVariant programData(const LinkChannelTreeItem *item, int column, int role) const override;
    bool setProgramData(const LinkChannelTreeItem *item, int column, const QVariant &value, int role) override;
    Qt::ItemFlags programFlags(const LinkChannelTreeItem *item, int column) const override;
};
