/*
 * Reads the FIFO's seven status words in one batch and joins the word pairs into 32-bit counts.
 */
#include "Ddr3StreamFifoModule.h"

#include "HovRegWords.h"

bool Ddr3StreamFifoModule::init()
{
    return init_impl();
}

bool Ddr3StreamFifoModule::readStatus(Ddr3StreamFifoStatus *status) const
{
    QVector<quint16> words(7);
    tarnu::RegOpVector ops;
    // Reading starts at offset 0, so the register offsets also serve as indices into words.
    hovregs::appendReads(ops, REG_STATUS, 7, words, 0);
    if (!regOpExecRebased(ops))
        return false;
    if (status) {
        status->status = words[REG_STATUS];
        status->usedWords = quint32(hovregs::combine(words, REG_USED, 2));
        status->maxUsedWords = quint32(hovregs::combine(words, REG_MAX_USED, 2));
        status->overflowCount = quint32(hovregs::combine(words, REG_OVERFLOWS, 2));
    }
    return true;
}
