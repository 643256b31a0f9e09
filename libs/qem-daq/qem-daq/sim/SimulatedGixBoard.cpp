/*
 * Builds a simulated trigger unit as a set of register blocks and then plays the hardware's part
 * on them. The constructor lays out the blocks according to the kind in the index; the setters
 * fill in what the hardware would report, and the getters read back what was written over the bus.
 * Since the registers are the only store for block contents, advance follows the current enable
 * masks and module counts at each timer tick. registerSimulatedGixBoards has to run before the
 * factory creates boards of these kinds.
 */
#include "SimulatedGixBoard.h"

#include "SimulatedBoardFactory.h"

#include <qem-daq/device/modules/GixTtlIoControlModule.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>

#include <lib-common/GixTtlIoControlConfig.h>

namespace {

void registerKinds()
{
    // One maker serves both kinds, because the board tells them apart by its index.
    for (DeviceId kind : {SimulatedGixBoard::Gix40LvdsKind, SimulatedGixBoard::Gix16SfpKind})
        SimulatedBoardFactory::registerKind(kind, [](const DeviceIndex &index) {
            auto *board = new SimulatedGixBoard(index);
            // Only boards from the factory start live; one constructed directly stays still until
            // setLive or advance is called.
            board->setLive(true);
            return board;
        });
}

// Registers are 16-bit words, so 3 words from byte 0x2000 end at byte 0x2005.
quint64 blockLastByte(quint64 first, quint64 words)
{
    return first + 2 * words - 1;
}

// A start-up setting that routes the first connectors to the trigger inputs and outputs.
QVector<quint16> defaultTtlStartup(int connectors)
{
    QVector<quint16> words;
    const QList<GixTtlInput> inputs = GixTtlIoControlConfig::getInputs();
    const QList<GixTtlOutput> outputs = GixTtlIoControlConfig::getOutputs();
    // Even connectors become inputs and odd ones outputs, each kind taken in list order:
    // connectors 0 and 1 get the first input and the first output, 2 and 3 the second of each. The
    // remainder starts a list again when there are more connectors than signals.
    for (int n = 0; n < connectors; ++n) {
        reg_gix_ttl_io_t word;
        if (n % 2 == 0)
            word.setInput(inputs.at((n / 2) % inputs.size()));
        else
            word.setOutput(outputs.at((n / 2) % outputs.size()));
        words.append(word.value);
    }
    return words;
}

} // namespace

void registerSimulatedGixBoards()
{
    // The static initialiser runs once, so a later call cannot overwrite a maker that was
    // registered for these kinds in the meantime.
    static const bool registered = [] {
        registerKinds();
        return true;
    }();
    Q_UNUSED(registered)
}

// The random seed depends only on the serial and the kind, so a unit draws the same number
// sequence in every run.
SimulatedGixBoard::SimulatedGixBoard(const DeviceIndex &index, QObject *parent)
    : SimulatedBoard(index, parent), m_gixRandom(quint32(index.serial * 2654435761u + index.deviceId))
{
    addTrigCtrlStatBlock(TrigCtrlAddr, 16);
    addTtlIoBlock(is40Lvds() ? 6 : 4);
    const quint16 links = is40Lvds() ? 4 : 16;
    m_decDes = std::make_unique<SimulatedGixDecDesBlock>(*this, DecDesAddr, links);
    // The words are written from the channel-count register on, so the first one has to be the
    // link count.
    m_decDes->setBuildWords({links, 10, 32, 10, 1, 0});
    if (is40Lvds()) {
        add40LvdsBlocks();
    } else {
        m_sfpTrigger = std::make_unique<SimulatedGix16SfpTriggerBlock>(*this, SfpTriggerAddr, 16);
        // The decoder block has started every link as locked and aligned. Link 13 gets a status
        // without the aligned bit, which gives advance a link to count code errors on.
        GixDecDesChStatus unaligned;
        unaligned.status = GixDecDesChStatus::RxLocked;
        unaligned.bitSlip = 3;
        unaligned.iDelay = 17;
        m_decDes->setChStatus(13, unaligned);
    }
    m_liveTimer.setInterval(LiveTickMs);
    connect(&m_liveTimer, &QTimer::timeout, this, &SimulatedGixBoard::advance);
}

SimulatedGixBoard::~SimulatedGixBoard() = default;

// Stores the low word first: 0x00010002 in two words puts 2 at addr and 1 at addr + 1. At most 4
// words, since a larger shift would exceed the 64-bit value.
void SimulatedGixBoard::writeWords(quint16 addr, quint64 value, int words)
{
    for (int i = 0; i < words; ++i)
        setReg(quint16(addr + i), quint16(value >> (16 * i)));
}

quint64 SimulatedGixBoard::readWords(quint16 addr, int words) const
{
    quint64 value = 0;
    for (int i = 0; i < words; ++i)
        value |= quint64(reg(quint16(addr + i))) << (16 * i);
    return value;
}

// ---- TTL input/output control ----

void SimulatedGixBoard::addTtlIoBlock(int connectors)
{
    using M = GixTtlIoControlModule;
    addSdbDevice(QemSdbIds::GixTtlIoControl, TtlIoAddr, blockLastByte(TtlIoAddr, M::REG_COUNT),
                 QStringLiteral("GixTtlIoControl"));
    setReg(quint16(wordBase(TtlIoAddr) + M::REG_NCONN), quint16(connectors));
    setTtlStartup(defaultTtlStartup(connectors));
}

void SimulatedGixBoard::setTtlStartup(const QVector<quint16> &words)
{
    using M = GixTtlIoControlModule;
    const quint16 base = wordBase(TtlIoAddr);
    // Words beyond MAX_CONNECTORS are dropped. The connector count follows the list, so an empty
    // list leaves the unit with no connectors and both readers return nothing.
    const int n = qMin(int(words.size()), int(M::MAX_CONNECTORS));
    setReg(quint16(base + M::REG_NCONN), quint16(n));
    for (int i = 0; i < n; ++i) {
        setReg(quint16(base + M::REG_STARTUP + i), words.at(i));
        setReg(quint16(base + M::REG_WORDS + i), words.at(i));
    }
}

QVector<quint16> SimulatedGixBoard::ttlStartup() const
{
    using M = GixTtlIoControlModule;
    const quint16 base = wordBase(TtlIoAddr);
    QVector<quint16> words;
    for (int i = 0; i < reg(quint16(base + M::REG_NCONN)); ++i)
        words.append(reg(quint16(base + M::REG_STARTUP + i)));
    return words;
}

QVector<quint16> SimulatedGixBoard::ttlWords() const
{
    using M = GixTtlIoControlModule;
    const quint16 base = wordBase(TtlIoAddr);
    QVector<quint16> words;
    for (int i = 0; i < reg(quint16(base + M::REG_NCONN)); ++i)
        words.append(reg(quint16(base + M::REG_WORDS + i)));
    return words;
}

// ---- 40-LVDS blocks ----

void SimulatedGixBoard::add40LvdsBlocks()
{
    addSdbDevice(QemSdbIds::Gix40LvdsTofTrigger, TofTriggerAddr,
                 blockLastByte(TofTriggerAddr, Gix40LvdsTofTriggerModule::REG_COUNT), QStringLiteral("Gix40LvdsTofTrigger"));
    addSdbDevice(QemSdbIds::Gix40LvdsLuminosity, LuminosityAddr,
                 blockLastByte(LuminosityAddr, Gix40LvdsLuminosityModule::REG_COUNT), QStringLiteral("Gix40LvdsLuminosity"));
    setTofBuildParams({4, 0x00010002, 8, 8});
    setLuminosityBuildParams({16, 0x00010001});
}

void SimulatedGixBoard::setTofBuildParams(const Gix40LvdsTofTriggerBuildParams &params)
{
    using M = Gix40LvdsTofTriggerModule;
    const quint16 base = wordBase(TofTriggerAddr);
    setReg(quint16(base + M::REG_NMOD), params.nMod);
    writeWords(quint16(base + M::REG_VERSION), params.version, 2);
    setReg(quint16(base + M::REG_NCH_CONNECTED), params.nChConnected);
    setReg(quint16(base + M::REG_NCH_EN), params.nChEn);
}

void SimulatedGixBoard::setLuminosityBuildParams(const Gix40LvdsLuminosityBuildParams &params)
{
    using M = Gix40LvdsLuminosityModule;
    const quint16 base = wordBase(LuminosityAddr);
    setReg(quint16(base + M::REG_NCH), params.nch);
    writeWords(quint16(base + M::REG_VERSION), params.version, 2);
}

void SimulatedGixBoard::setTofModuleStatus(int module, const Gix40LvdsTofTriggerModStatus &status)
{
    using M = Gix40LvdsTofTriggerModule;
    const quint16 base = quint16(wordBase(TofTriggerAddr) + M::moduleBase(module));
    // The state takes four words and each counter two, so counter r starts at MOD_COUNTERS + 2 *
    // r. Counters past the end of the given list keep their values.
    writeWords(quint16(base + M::MOD_STATE), status.state, 4);
    for (int r = 0; r < status.counters.size(); ++r)
        writeWords(quint16(base + M::MOD_COUNTERS + 2 * r), status.counters.at(r), 2);
}

void SimulatedGixBoard::setLuminosityStatus(const Gix40LvdsLuminosityStatus &status)
{
    using M = Gix40LvdsLuminosityModule;
    const quint16 base = wordBase(LuminosityAddr);
    writeWords(quint16(base + M::REG_STATE), status.state, 4);
    for (int ch = 0; ch < status.counters.size(); ++ch)
        writeWords(quint16(base + M::REG_COUNTERS + 2 * ch), status.counters.at(ch), 2);
}

quint16 SimulatedGixBoard::tofControl() const
{
    return reg(quint16(wordBase(TofTriggerAddr) + Gix40LvdsTofTriggerModule::REG_CTRL));
}

quint16 SimulatedGixBoard::tofShaper(int module) const
{
    using M = Gix40LvdsTofTriggerModule;
    return reg(quint16(wordBase(TofTriggerAddr) + M::moduleBase(module) + M::MOD_SHAPER));
}

quint32 SimulatedGixBoard::tofEnableMask(int module) const
{
    using M = Gix40LvdsTofTriggerModule;
    return quint32(readWords(quint16(wordBase(TofTriggerAddr) + M::moduleBase(module) + M::MOD_EN_MASK), 2));
}

quint16 SimulatedGixBoard::luminosityShaper() const
{
    return reg(quint16(wordBase(LuminosityAddr) + Gix40LvdsLuminosityModule::REG_SHAPER));
}

quint64 SimulatedGixBoard::luminosityEnableMask() const
{
    return readWords(quint16(wordBase(LuminosityAddr) + Gix40LvdsLuminosityModule::REG_EN_MASK), 4);
}

// ---- activity ----

void SimulatedGixBoard::setLive(bool live)
{
    if (live)
        m_liveTimer.start();
    else
        m_liveTimer.stop();
}

// The sum is cut to 32 bits, so the counter wraps as it passes its maximum: 0xFFFFFFFF plus 2
// gives 1.
void SimulatedGixBoard::advanceCounter(quint16 addr, quint32 step)
{
    writeWords(addr, quint32(readWords(addr, 2) + step), 2);
}

void SimulatedGixBoard::advance()
{
    // The timer keeps running while the unit is offline, but states and counters stand still until
    // it is back.
    if (!isOnline())
        return;
    for (int ch = 0; ch < m_decDes->channelCount(); ++ch)
        if (!m_decDes->chStatus(ch).isOk())
            m_decDes->addCodeErrors(ch, m_gixRandom.bounded(5u));
    // The registers below belong to blocks that a 16-SFP unit does not have.
    if (!is40Lvds())
        return;
    using T = Gix40LvdsTofTriggerModule;
    const quint16 tofBase = wordBase(TofTriggerAddr);
    const int nMod = reg(quint16(tofBase + T::REG_NMOD));
    const int nChEn = reg(quint16(tofBase + T::REG_NCH_EN));
    for (int m = 0; m < nMod; ++m) {
        const quint16 base = quint16(tofBase + T::moduleBase(m));
        const quint32 enables = quint32(readWords(quint16(base + T::MOD_EN_MASK), 2));
        quint64 state = 0;
        // A module has two counters for each enable bit: with 8 enables, rows 3 and 11 both follow
        // bit 3. A disabled row is skipped, so its counter holds and its state bit comes out as 0.
        for (int r = 0; r < 2 * nChEn; ++r) {
            if (!(enables & (1u << (r % qMax(1, nChEn)))))
                continue;
            // The upper bound is excluded and grows with the row: row 0 draws 0 to 3 hits, row 15
            // draws 0 to 18, which makes the rates of the rows differ.
            const quint32 hits = m_gixRandom.bounded(quint32(4 + r));
            if (hits > 0)
                state |= quint64(1) << r;
            advanceCounter(quint16(base + T::MOD_COUNTERS + 2 * r), hits);
        }
        // The state is built from zero at each tick and replaces the previous one, whereas the
        // counters add up.
        writeWords(quint16(base + T::MOD_STATE), state, 4);
    }
    using L = Gix40LvdsLuminosityModule;
    const quint16 lumBase = wordBase(LuminosityAddr);
    const quint64 lumEnables = readWords(quint16(lumBase + L::REG_EN_MASK), 4);
    quint64 lumState = 0;
    for (int ch = 0; ch < reg(quint16(lumBase + L::REG_NCH)); ++ch) {
        if (!(lumEnables & (quint64(1) << ch)))
            continue;
        const quint32 hits = m_gixRandom.bounded(quint32(20 + 5 * ch));
        // The state bit needs at least 3 hits, but the counter takes fewer as well: 2 hits on
        // input 0 add 2 and leave its bit at 0.
        if (hits > 2)
            lumState |= quint64(1) << ch;
        advanceCounter(quint16(lumBase + L::REG_COUNTERS + 2 * ch), hits);
    }
    writeWords(quint16(lumBase + L::REG_STATE), lumState, 4);
}
