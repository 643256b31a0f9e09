#pragma once
// The TTL input/output words of the controllers, one table row per TTL channel of each board: the
// input routed to the channel (the word's low byte, named by the program's input-name function)
// and the whole 16-bit word. A board's rows follow its configured words and the word count its TTL
// block reports. An edit sends that board's whole list as ek24TtlIoConfigChanged; the setters
// never emit it. Editable in the states that allow configuration edits.

#include <qem-daq/device/modules/Ek24TtlIoModule.h>
#include <qem-daq/fsm/FsmState.h>

#include <lib-common/ConfigBlocks.h>
#include <lib-common/DeviceIndex.h>

#include <QMap>
#include <QWidget>

#include <functional>

class QTableWidget;

class Ek24TtlIoWidget : public QWidget
{
    Q_OBJECT
public:
    // Inputs offered as a channel's source (the low byte of its word).
    static constexpr int sourceCount = 32;
    static constexpr quint16 sourceMask = 0x00FF;

    explicit Ek24TtlIoWidget(QWidget *parent = nullptr);
    ~Ek24TtlIoWidget() override;

    // Names the sources; "Input #<n>" until one is given.
    void setTrigInputNameMap(const std::function<QString(int)> &nameOf);

    Ek24TtlIoConfig config(const DeviceIndex &index) const { return m_configs.value(index); }
    QTableWidget *table() const { return m_table; }
    bool isEditable() const { return m_editable; }
    // The row of a board's channel; -1 when not shown.
    int rowOf(const DeviceIndex &index, int channel) const;

public slots:
    void setEk24TtlIoConfig(const DeviceIndex &index, const Ek24TtlIoConfig &config);
    void setEk24TtlIoBuildParams(const DeviceIndex &index, const Ek24TtlIoBuildParams &bp);
    void onFsmStateChange(const FsmState &state);
    // The operator's edit of one word (what the cells do).
    void editWord(const DeviceIndex &index, int channel, quint16 word);

signals:
    void ek24TtlIoConfigChanged(const DeviceIndex &index, const Ek24TtlIoConfig &config) const;

private:
    void rebuild();
    int channelCount(const DeviceIndex &index) const;

    QMap<DeviceIndex, Ek24TtlIoConfig> m_configs;
    QMap<DeviceIndex, int> m_wordCounts;
    std::function<QString(int)> m_nameOf;
    QTableWidget *m_table;
    bool m_editable = true;
};
