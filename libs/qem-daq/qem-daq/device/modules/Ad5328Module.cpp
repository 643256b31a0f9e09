/*
 * Writes threshold settings to the DAC block as a single register batch. init must succeed first,
 * because writeConfig checks chip numbers against the count read there.
 */
#include "Ad5328Module.h"

#include <QDebug>

bool Ad5328Module::init()
{
    // Forgetting the old count first means a failed init leaves writeConfig refusing everything.
    m_nChips.reset();
    if (!init_impl())
        return false;
    quint16 nChips = 0;
    if (!regRead16(REG_NCHIPS, &nChips))
        return false;
    m_nChips = nChips;
    return true;
}

bool Ad5328Module::writeConfig(const Ad5328Config &config)
{
    if (!m_nChips)
        return false;
    tarnu::RegOpVector ops;
    for (auto chip = config.chips.cbegin(); chip != config.chips.cend(); ++chip) {
        if (chip.key() < 0 || chip.key() >= *m_nChips) {
            qWarning("Ad5328: no chip %d (the block has %d)", chip.key(), int(*m_nChips));
            return false;
        }
        // Chip 2 starts at 0x10 + 2 * 16 = 0x30, so the code of its output 3 goes to 0x30 + 8 + 3
        // = 0x3B.
        const quint16 base = quint16(REG_CHIPS + chip.key() * CHIP_RECORD_WORDS);
        const quint16 ctrl = quint16((chip->enabled ? 1 : 0) | (chip->auxFlag ? 2 : 0));
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, base, ctrl));
        for (auto code = chip->codes.cbegin(); code != chip->codes.cend(); ++code) {
            if (code.key() < 0 || code.key() >= OUTPUTS_PER_CHIP || code.value() < 0 || code.value() > MAX_CODE) {
                qWarning("Ad5328: chip %d output %d code %d out of range", chip.key(), code.key(), code.value());
                return false;
            }
            ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(base + CHIP_CODES + code.key()),
                                    quint16(code.value())));
        }
    }
    // Nothing is sent until every chip has passed the checks; an empty configuration succeeds
    // without touching the bus.
    return ops.isEmpty() || regOpExecRebased(ops);
}
