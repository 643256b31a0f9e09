/*
 * Reads a board's White Rabbit registers in one batch and decodes the words into a status record.
 */
#include "WrStatusModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceStatus.h>

bool WrStatusModule::init()
{
    return init_impl();
}

std::optional<WrStatus> WrStatusModule::readStatus() const
{
    quint16 words[REG_COUNT] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_STATUS, words, REG_COUNT);
    if (!regOpExecRebased(ops))
        return std::nullopt;
    WrStatus wr;
    wr.linkUp = words[REG_STATUS] & STATUS_LINK_UP;
    wr.locked = words[REG_STATUS] & STATUS_LOCKED;
    wr.mode = quint8(words[REG_MODE]);
    wr.taiSeconds = tarnu::joinWords(&words[REG_TAI_SECONDS], 4);
    wr.cycles = quint32(tarnu::joinWords(&words[REG_CYCLES], 2));
    // Code i starts at word 8 + 4 * i, so the fourth fills words 20 to 23, the end of the 24-word
    // buffer.
    for (int i = 0; i < WrStatus::SavedTimeCodeCount; ++i)
        wr.savedTimeCodes[size_t(i)] = tarnu::joinWords(&words[REG_SAVED + 4 * i], 4);
    return wr;
}

bool WrStatusModule::readModularStatus(ModularDeviceStatus *status)
{
    // A failed read empties the field, so no values of an earlier read remain.
    status->wrStatus = readStatus();
    return status->wrStatus.has_value();
}
