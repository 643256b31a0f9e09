#pragma once
// The trigger source: which channels may trigger (chTrigEnMask of the shared trigger block), one
// check box per channel of the boards' trigger controller. Edits go out as
// trigCtrlStatConfigChanged; setTrigCtrlStatConfig never emits it. Editable in the states that
// allow configuration edits.

#include <lib-common/ConfigBlocks.h>
#include <lib-common/DeviceIndex.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/fsm/FsmState.h>

#include <QMap>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QPushButton;

class TrigCtrlStatWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int defaultChannelCount = 16;
    static constexpr int maxChannelCount = 64;

    explicit TrigCtrlStatWidget(QWidget *parent = nullptr);
    ~TrigCtrlStatWidget() override;

    const TrigCtrlStatConfig &trigCtrlStatConfig() const { return m_config; }
    // The channels shown: the widest trigger controller among the enabled boards that reported one.
    int channelCount() const { return m_boxes.size(); }
    QCheckBox *channelCheckBox(int channel) const { return m_boxes.value(channel); }
    bool isEditable() const { return m_editable; }

    // The operator's edit of the whole mask of the shown channels.
    void setChannelsEnabled(bool enabled);

public slots:
    void setTrigCtrlStatConfig(const TrigCtrlStatConfig &config);
    void onFsmStateChange(const FsmState &state);
    void setDeviceList(const DeviceIndexEnabledMap &list);
    void setTrigCtrlBp(const DeviceIndex &index, const TrigCtrlBuildParams &params);

signals:
    void trigCtrlStatConfigChanged(const TrigCtrlStatConfig &config) const;

private:
    void rebuildBoxes();
    void updateBoxes();
    void channelToggled(int channel, bool checked);
    void setEditable(bool editable);

    TrigCtrlStatConfig m_config;
    DeviceIndexEnabledMap m_deviceList;
    QMap<DeviceIndex, TrigCtrlBuildParams> m_buildParams;
    QVector<QCheckBox *> m_boxes;
    QGridLayout *m_grid;
    QPushButton *m_all;
    QPushButton *m_none;
    bool m_editable = true;
};
