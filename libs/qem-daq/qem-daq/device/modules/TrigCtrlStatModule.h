#pragma once
// Trigger control and status block: the soft-run bit, the trigger queue, the channel trigger mask,
// the event counter and its start value.

#include "BaseDeviceModule.h"

#include <lib-common/ConfigBlocks.h>

#include <QMetaType>

#include <optional>

struct TrigCtrlStatus
{
    quint16 ctrl = 0;      // bit 0: soft run
    quint16 trigQueue = 0; // pending triggers in the low 4 bits
    quint32 trigCount = 0;
    quint32 evNum = 0;
};

struct TrigCtrlBuildParams
{
    quint16 nCh = 0;
    quint16 queueDepth = 0;
};

inline bool operator==(const TrigCtrlBuildParams &a, const TrigCtrlBuildParams &b)
{
    return a.nCh == b.nCh && a.queueDepth == b.queueDepth;
}

class TrigCtrlStatModule : public BaseDeviceModule<TrigCtrlStatModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_CTRL = 0x00,
        REG_TRIG_QUEUE = 0x01,
        REG_BUILD_NCH = 0x02,
        REG_BUILD_QUEUE_DEPTH = 0x03,
        REG_CH_TRIG_EN_MASK = 0x04, // 4 words, low first
        REG_AUX_WORDS = 0x08,       // auxWord1..7
        REG_AUX_VALUE1 = 0x0F,      // 2 words
        REG_AUX_VALUE2 = 0x11,      // 2 words
        REG_AUX_MASK = 0x13,        // 4 words
        REG_TRIG_COUNT = 0x18,      // 2 words
        REG_EV_NUM_START = 0x1A,    // 2 words
        REG_EV_NUM = 0x1C,          // 2 words
        REG_COUNT = 0x20,
    };
    static constexpr quint16 CTRL_SOFT_RUN = 0x0001;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::TrigCtrlStat}; }

    bool init() override;

    bool writeConfig(const TrigCtrlStatConfig &config);
    bool writeSoftRun(bool on);
    bool writeEvNumStart(quint32 evNum);
    std::optional<TrigCtrlStatus> readStatus() const;

    std::optional<TrigCtrlBuildParams> buildParams;
};

Q_DECLARE_METATYPE(TrigCtrlBuildParams)
