/*
 * Reads and configures a block of luminosity inputs through batches of 16-bit register operations.
 * init() must succeed first: it fills buildParams, whose nch then sizes each status read and
 * bounds the enables written. The modular overrides link this to the device-wide structures: one
 * writes when its settings changed or a full write is asked for, the other stores the result of
 * readStatus().
 */
#include "Gix40LvdsLuminosityModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>

namespace {

// The initializer registers both types during static initialization, so they are known by name
// without a call from elsewhere.
[[maybe_unused]] const int registeredTypes = [] {
    qRegisterMetaType<Gix40LvdsLuminosityBuildParams>("Gix40LvdsLuminosityBuildParams");
    qRegisterMetaType<Gix40LvdsLuminosityStatus>("Gix40LvdsLuminosityStatus");
    return 2;
}();

} // namespace

bool Gix40LvdsLuminosityModule::init()
{
    // Cleared first, so that after a failed re-init readStatus() and writeConfig() refuse to run
    // instead of using old parameters.
    buildParams.reset();
    if (!init_impl())
        return false;
    quint16 words[3] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_NCH, words, 3);
    if (!regOpExecRebased(ops))
        return false;
    // The limit of MAX_CH (64) matches the 64 bits of the four-word state and enable masks.
    buildParams = Gix40LvdsLuminosityBuildParams{qMin(words[0], MAX_CH), quint32(tarnu::joinWords(words + 1, 2))};
    return true;
}

std::optional<Gix40LvdsLuminosityStatus> Gix40LvdsLuminosityModule::readStatus() const
{
    if (!buildParams)
        return std::nullopt;
    const int nch = buildParams->nch;
    // One buffer holds both ranges: four state words, then two words per input. With nch = 40 that
    // is 84 words, and the counter of input 3 sits at words 10 and 11.
    QVector<quint16> words(4 + 2 * nch);
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_STATE, words.data(), 4);
    tarnu::appendReadWords(ops, REG_COUNTERS, words.data() + 4, 2 * nch);
    if (!regOpExecRebased(ops))
        return std::nullopt;
    Gix40LvdsLuminosityStatus status;
    status.state = tarnu::joinWords(words.constData(), 4);
    for (int ch = 0; ch < nch; ++ch)
        status.counters.append(quint32(tarnu::joinWords(words.constData() + 4 + 2 * ch, 2)));
    return status;
}

bool Gix40LvdsLuminosityModule::writeConfig(quint16 shaper, const QVector<bool> &enables)
{
    if (!buildParams)
        return false;
    // Only ever shortened: a list with fewer entries than inputs keeps its length.
    QVector<bool> present = enables;
    if (present.size() > buildParams->nch)
        present.resize(buildParams->nch);
    tarnu::RegOpVector ops;
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_SHAPER, shaper));
    tarnu::appendWriteWords(ops, REG_EN_MASK, tarnu::flagMask(present), 4);
    return regOpExecRebased(ops);
}

bool Gix40LvdsLuminosityModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache,
                                                   bool full)
{
    if (!full && config.gix40LvdsLumShaper == cache.gix40LvdsLumShaper && config.gix40LvdsLumEn == cache.gix40LvdsLumEn)
        return true;
    return writeConfig(config.gix40LvdsLumShaper, config.gix40LvdsLumEn);
}

bool Gix40LvdsLuminosityModule::readModularStatus(ModularDeviceStatus *status)
{
    status->gix40LvdsLuminosityStatus = readStatus();
    return status->gix40LvdsLuminosityStatus.has_value();
}
