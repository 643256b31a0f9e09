/*
 * Sets up a trigger controller whose registers are the only store for its build parameters, TTL
 * words and trigger logic. Setters write them and getters decode them again, so a getter also
 * shows what the board object has written since. The channel and word counts among the build
 * parameters limit how much the getters return, so they have to be in place before a getter's
 * result means anything. The link decoder and SFP trigger blocks are separate members that get a
 * reference to this board.
 */
#include "SimulatedWoxKibBoard.h"

#include "SimulatedBoardFactory.h"

#include <qem-daq/device/modules/TrigCtrlStatModule.h>

namespace {

using Kib = WoxKibModule;
using Ttl = Ek24TtlIoModule;

void registerKind()
{
    SimulatedBoardFactory::registerKind(SimulatedWoxKibBoard::Kind,
                                        [](const DeviceIndex &index) { return new SimulatedWoxKibBoard(index); });
}

} // namespace

void registerSimulatedWoxKibBoards()
{
    // The static's initialiser runs on the first call only, which is what keeps later calls from
    // registering again.
    static const bool registered = [] {
        registerKind();
        return true;
    }();
    Q_UNUSED(registered)
}

SimulatedWoxKibBoard::SimulatedWoxKibBoard(const DeviceIndex &index, QObject *parent)
    : SimulatedBoard(index, parent),
      m_decDes(*this, DecDesAddr, DefaultChannels),
      m_sfpTrigger(*this, SfpTriggerAddr, DefaultChannels)
{
    addTrigCtrlStatBlock(TrigCtrlAddr, DefaultChannels, 16);
    // Address ranges are in bytes with an inclusive end, and a register is two bytes, hence 2 *
    // REG_COUNT - 1.
    addSdbDevice(QemSdbIds::WoxKib, WoxKibAddr, WoxKibAddr + 2 * Kib::REG_COUNT - 1, QStringLiteral("WoxKib"));
    addSdbDevice(QemSdbIds::Ek24TtlIo, Ek24TtlIoAddr, Ek24TtlIoAddr + 2 * Ttl::REG_COUNT - 1, QStringLiteral("Ek24TtlIo"));
    setWoxKibBuildParams({DefaultChannels, DefaultPhyTrigs});
    setEk24TtlIoBuildParams({DefaultTtlWords, 0, 0});
    // The eight words are all different, so a swapped or shifted word shows up in a comparison.
    setTtlStartup({0x0001, 0x0102, 0x0203, 0x0304, 0x0405, 0x0506, 0x0607, 0x0708});
}

SimulatedWoxKibBoard::~SimulatedWoxKibBoard() = default;

void SimulatedWoxKibBoard::setWoxKibBuildParams(const WoxKibBuildParams &params)
{
    const quint16 base = wordBase(WoxKibAddr);
    setReg(quint16(base + Kib::REG_BP_NCH), params.nch);
    setReg(quint16(base + Kib::REG_BP_NPHYTRIG), params.nPhyTrig);
}

WoxKibBuildParams SimulatedWoxKibBoard::woxKibBuildParams() const
{
    const quint16 base = wordBase(WoxKibAddr);
    return {reg(quint16(base + Kib::REG_BP_NCH)), reg(quint16(base + Kib::REG_BP_NPHYTRIG))};
}

void SimulatedWoxKibBoard::setEk24TtlIoBuildParams(const Ek24TtlIoBuildParams &params)
{
    const quint16 base = wordBase(Ek24TtlIoAddr);
    setReg(quint16(base + Ttl::REG_BP_NCH), params.nch);
    setReg(quint16(base + Ttl::REG_BP_AUX1), params.auxWord1);
    setReg(quint16(base + Ttl::REG_BP_AUX2), params.auxWord2);
}

quint16 SimulatedWoxKibBoard::ttlWordCount() const
{
    // The count register can hold more than the block has registers for, so it is capped here;
    // both TTL getters rely on this to stay inside their register ranges.
    return quint16(qMin<int>(reg(quint16(wordBase(Ek24TtlIoAddr) + Ttl::REG_BP_NCH)), Ttl::MAX_CH));
}

void SimulatedWoxKibBoard::setTtlStartup(const QVector<quint16> &words)
{
    const quint16 base = wordBase(Ek24TtlIoAddr);
    // All MAX_CH registers are written whatever the current count: missing words become 0 and
    // extra ones are ignored. Shortening the list therefore leaves no old words behind, even if
    // the count is raised later.
    for (int i = 0; i < Ttl::MAX_CH; ++i)
        setReg(quint16(base + Ttl::REG_STARTUP + i), words.value(i, 0));
}

QVector<quint16> SimulatedWoxKibBoard::ttlStartup() const
{
    QVector<quint16> words;
    for (int i = 0; i < ttlWordCount(); ++i)
        words.append(reg(quint16(wordBase(Ek24TtlIoAddr) + Ttl::REG_STARTUP + i)));
    return words;
}

QVector<quint16> SimulatedWoxKibBoard::ttlWords() const
{
    // These are the working words, in registers apart from the start-up ones; setTtlStartup() does
    // not change them.
    QVector<quint16> words;
    for (int i = 0; i < ttlWordCount(); ++i)
        words.append(reg(quint16(wordBase(Ek24TtlIoAddr) + Ttl::REG_WORDS + i)));
    return words;
}

WoxKibConfig SimulatedWoxKibBoard::woxKibConfig() const
{
    const quint16 base = wordBase(WoxKibAddr);
    WoxKibConfig config;
    // The logic registers are read as signed, so 0xFFFF comes back as -1, while the thresholds
    // keep just the low byte: 0x0112 gives 0x12.
    config.eastLogic = qint16(reg(quint16(base + Kib::REG_EAST_LOGIC)));
    config.eastThr = quint8(reg(quint16(base + Kib::REG_EAST_THR)));
    config.westLogic = qint16(reg(quint16(base + Kib::REG_WEST_LOGIC)));
    config.westThr = quint8(reg(quint16(base + Kib::REG_WEST_THR)));
    config.outLogic = qint16(reg(quint16(base + Kib::REG_OUT_LOGIC)));
    for (int i = 0; i < Kib::LUT_WORDS; ++i)
        config.phyTrigLut.append(reg(quint16(base + Kib::REG_PHY_TRIG_LUT + i)));
    // The table has a fixed length, but shapers and delays follow the channel count in the build
    // parameters, capped at MAX_CH so that an oversized count can't run into the next register
    // row.
    const int channels = qMin<int>(woxKibBuildParams().nch, Kib::MAX_CH);
    for (int ch = 0; ch < channels; ++ch) {
        config.inShaper.append(reg(quint16(base + Kib::REG_IN_SHAPER + ch)));
        config.inDelay.append(reg(quint16(base + Kib::REG_IN_DELAY + ch)));
    }
    return config;
}
