/*
 * Controls a time-of-flight trigger block made of repeated module records. init() reads the module
 * and enable counts, and the other methods depend on them for record addresses, buffer sizes and
 * limits. Status is read one module at a time, while a configuration goes out as a single batch
 * holding the control word and the module settings. The modular overrides connect both paths to
 * the device-wide configuration and status.
 */
#include "Gix40LvdsTofTriggerModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>

namespace {

[[maybe_unused]] const int registeredTypes = [] {
    qRegisterMetaType<Gix40LvdsTofTriggerBuildParams>("Gix40LvdsTofTriggerBuildParams");
    qRegisterMetaType<Gix40LvdsTofTriggerStatus>("Gix40LvdsTofTriggerStatus");
    return 2;
}();

} // namespace

bool Gix40LvdsTofTriggerModule::init()
{
    buildParams.reset();
    if (!init_impl())
        return false;
    quint16 words[5] = {};
    tarnu::RegOpVector ops;
    // The five words lie side by side from REG_NMOD: module count, two version words, connected
    // enables, enables per module.
    tarnu::appendReadWords(ops, REG_NMOD, words, 5);
    if (!regOpExecRebased(ops))
        return false;
    Gix40LvdsTofTriggerBuildParams params;
    // The limits keep later addresses inside the block: 16 modules end at 0x40 + 16 * 0x100 =
    // 0x1040, which is REG_COUNT, and 32 enables fit the two-word mask.
    params.nMod = qMin(words[0], MAX_MODULES);
    params.version = quint32(tarnu::joinWords(words + 1, 2));
    params.nChConnected = qMin(words[3], MAX_CH_EN);
    params.nChEn = qMin(words[4], MAX_CH_EN);
    buildParams = params;
    return true;
}

std::optional<Gix40LvdsTofTriggerStatus> Gix40LvdsTofTriggerModule::readStatus() const
{
    if (!buildParams)
        return std::nullopt;
    // Each enable serves two inputs, so 32 enables give 64 inputs, just what the four state words
    // can hold.
    const int inputs = 2 * buildParams->nChEn;
    Gix40LvdsTofTriggerStatus status;
    for (int m = 0; m < buildParams->nMod; ++m) {
        QVector<quint16> words(4 + 2 * inputs);
        tarnu::RegOpVector ops;
        tarnu::appendReadWords(ops, quint16(moduleBase(m) + MOD_STATE), words.data(), 4);
        tarnu::appendReadWords(ops, quint16(moduleBase(m) + MOD_COUNTERS), words.data() + 4, 2 * inputs);
        // Each module has its own batch, so values of different modules are not from one moment.
        // One failed read discards the modules already collected.
        if (!regOpExecRebased(ops))
            return std::nullopt;
        Gix40LvdsTofTriggerModStatus module;
        module.state = tarnu::joinWords(words.constData(), 4);
        for (int r = 0; r < inputs; ++r)
            module.counters.append(quint32(tarnu::joinWords(words.constData() + 4 + 2 * r, 2)));
        status.append(module);
    }
    return status;
}

bool Gix40LvdsTofTriggerModule::writeConfig(const QVector<Gix40LvdsTofTriggerModConfig> &modules, bool logicOr, bool run)
{
    if (!buildParams)
        return false;
    tarnu::RegOpVector ops;
    // Both flags share one word and are written together: run with OR gives 0x0003, run with AND
    // gives 0x0001.
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_CTRL, quint16((run ? CTRL_RUN : 0) | (logicOr ? CTRL_LOGIC_OR : 0))));
    // Modules missing from a shorter list get no write here. For module 2 the record starts at
    // 0x40 + 2 * 0x100 = 0x240, so its shaper is at 0x240 and its mask at 0x241.
    for (int m = 0; m < qMin(int(modules.size()), int(buildParams->nMod)); ++m) {
        QVector<bool> enables = modules.at(m).channelEn;
        if (enables.size() > buildParams->nChEn)
            enables.resize(buildParams->nChEn);
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(moduleBase(m) + MOD_SHAPER), modules.at(m).shaper));
        tarnu::appendWriteWords(ops, quint16(moduleBase(m) + MOD_EN_MASK), tarnu::flagMask(enables), 2);
    }
    return regOpExecRebased(ops);
}

bool Gix40LvdsTofTriggerModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache,
                                                   bool full)
{
    // The run flag is part of the comparison because it lives in the control word; starting or
    // stopping alone must cause a write.
    if (!full && config.gix40LvdsTofModules == cache.gix40LvdsTofModules
        && config.gixTofTtlLogicOr == cache.gixTofTtlLogicOr && config.run == cache.run)
        return true;
    return writeConfig(config.gix40LvdsTofModules, config.gixTofTtlLogicOr, config.run);
}

bool Gix40LvdsTofTriggerModule::readModularStatus(ModularDeviceStatus *status)
{
    status->gix40LvdsTofTriggerStatus = readStatus();
    return status->gix40LvdsTofTriggerStatus.has_value();
}
