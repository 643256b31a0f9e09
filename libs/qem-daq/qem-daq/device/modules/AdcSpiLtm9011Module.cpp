/*
 * Drives the ADC chips through an SPI master: each ADC register write becomes a chip, an address
 * and a data word, repeated for every chip and sent as one bus batch. init() must succeed first,
 * since it reads the chip count that writeSpi() and the calibration loop over. Pattern and enable
 * flag are kept in members, because they share an ADC register and are rewritten together. The
 * calibration borrows that pattern and tries the delays lane by lane.
 */
#include "AdcSpiLtm9011Module.h"

#include <QPair>

bool AdcSpiLtm9011Module::init()
{
    // Zeroed first, so a failed init() leaves no chips to address.
    m_nChips = 0;
    if (!init_impl())
        return false;
    quint16 n = 0;
    if (!regRead16(REG_NCHIPS, &n))
        return false;
    m_nChips = qMin(int(n), MAX_LANES);
    return true;
}

bool AdcSpiLtm9011Module::writeSpi(const QList<QPair<quint16, quint16>> &regs)
{
    tarnu::RegOpVector ops;
    for (int chip = 0; chip < m_nChips; ++chip) {
        for (const auto &reg : regs) {
            // The data write starts the transfer, so chip and address must come before it.
            ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_SPI_CHIP, quint16(chip)));
            ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_SPI_ADDR, reg.first));
            ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_SPI_DATA, reg.second));
        }
    }
    return ops.isEmpty() || regOpExecRebased(ops);
}

bool AdcSpiLtm9011Module::setup()
{
    if (!isInitialized())
        return false;
    m_patternEnabled = false;
    return writeSpi({{ADC_RESET, 0x80}, {ADC_POWER_DOWN, 0x00}, {ADC_OUTPUT_MODE, 0x00},
                     {ADC_TEST_PATTERN_HIGH, 0x00}, {ADC_TEST_PATTERN_LOW, 0x00}});
}

void AdcSpiLtm9011Module::setLaneCount(int lanes)
{
    if (lanes >= 1 && lanes <= MAX_LANES)
        m_lanes = lanes;
}

bool AdcSpiLtm9011Module::writePatternRegs()
{
    // With the pattern on, 0x2AAA gives high 0x80 | 0x2A = 0xAA and low 0xAA.
    const quint16 high = quint16((m_patternEnabled ? 0x80 : 0x00) | ((m_pattern >> 8) & 0x3F));
    return writeSpi({{ADC_TEST_PATTERN_HIGH, high}, {ADC_TEST_PATTERN_LOW, quint16(m_pattern & 0xFF)}});
}

bool AdcSpiLtm9011Module::writeTestPattern(quint16 pattern)
{
    if (!isInitialized())
        return false;
    m_pattern = pattern & 0x3FFF;
    return writePatternRegs();
}

bool AdcSpiLtm9011Module::writeTestPatternEnable(bool enable)
{
    if (!isInitialized())
        return false;
    m_patternEnabled = enable;
    return writePatternRegs();
}

bool AdcSpiLtm9011Module::calibrateSerDes(bool hardMode, QString *report)
{
    const int lanes = qMin(m_nChips * m_lanes, MAX_LANES);
    if (!isInitialized() || lanes <= 0)
        return false;
    const quint16 savedPattern = m_pattern;
    if (!writeTestPattern(0x2AAA) || !writeTestPatternEnable(true))
        return false;
    // The soft mode trusts the delays to lie near the middle of the range.
    const int first = hardMode ? 0 : 8;
    const int last = hardMode ? MAX_DELAY : 23;
    bool ok = true;
    QString text;
    for (int lane = 0; lane < lanes && ok; ++lane) {
        int bestStart = -1;
        int bestLength = 0;
        int runStart = -1;
        // The step past the range counts as unlocked, without a bus access, so a run that reaches
        // the last delay is closed too.
        for (int delay = first; delay <= last + 1; ++delay) {
            bool locked = false;
            if (delay <= last) {
                quint16 lock = 0;
                tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_LANE_DELAY + lane), quint16(delay)),
                                       tarnu::RegOp(tarnu::OpMode::Read, REG_LANE_LOCK, 0, &lock)};
                if (!regOpExecRebased(ops)) {
                    ok = false;
                    break;
                }
                locked = lock & (1u << lane);
            }
            if (locked && runStart < 0)
                runStart = delay;
            if (!locked && runStart >= 0) {
                // Strictly longer, so the first of equally long runs wins.
                if (delay - runStart > bestLength) {
                    bestLength = delay - runStart;
                    bestStart = runStart;
                }
                runStart = -1;
            }
        }
        if (!ok)
            break;
        if (bestLength == 0) {
            text += QStringLiteral("lane %1: no lock\n").arg(lane);
            ok = false;
            break;
        }
        // A lock from 10 to 17 has start 10 and length 8, which gives delay 14, with margin on
        // both sides.
        const int delay = bestStart + bestLength / 2;
        ok = regWrite16(quint16(REG_LANE_DELAY + lane), quint16(delay));
        text += QStringLiteral("lane %1: delay %2\n").arg(lane).arg(delay);
    }
    // The saved pattern goes back first, so that switching off also rewrites it to the chips. The
    // call stands before "&& ok" so that it runs after a failed lane too.
    m_pattern = savedPattern;
    ok = writeTestPatternEnable(false) && ok;
    if (report)
        *report = text;
    return ok;
}
