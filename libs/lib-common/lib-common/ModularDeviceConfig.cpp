#include "ModularDeviceConfig.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <tuple>
#include <type_traits>
#include <utility>

namespace {

template <class T>
struct IsContainer : std::false_type
{};
template <>
struct IsContainer<QString> : std::true_type
{};
template <>
struct IsContainer<QByteArray> : std::true_type
{};
template <class T>
struct IsContainer<QVector<T>> : std::true_type
{};
template <class T>
struct IsContainer<QList<T>> : std::true_type
{};
template <class T>
struct IsContainer<QSet<T>> : std::true_type
{};
template <class K, class V>
struct IsContainer<QMap<K, V>> : std::true_type
{};

// Moves src into dst member by member: containers are taken over and left empty in src (a Qt 5
// move assignment alone would swap, handing src the old contents of dst), plain values are copied.
template <class T>
void takeOver(T &dst, T &src)
{
    if constexpr (IsContainer<T>::value) {
        dst = std::move(src);
        src.clear();
    } else if constexpr (qem::fields::hasFieldList<T>) {
        std::apply([&](auto... field) { (takeOver(dst.*(field.member), src.*(field.member)), ...); }, T::fieldList());
    } else {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "a member that is neither plain nor listed");
        dst = src;
    }
}

using SharedCopy = void (*)(ModularDeviceConfig &board, const ModularDeviceConfig &common);

#define QEM_SHARED(member) [](ModularDeviceConfig &board, const ModularDeviceConfig &common) { board.member = common.member; }

// The settings that the programs' common editors write into the common configuration and expect
// on every board afterwards. A board's own members are never listed here: its index, enabled flag,
// the three run flags (run, runEn, kibCoreConfig.rcTrig.runEn), channel count, gain, calibration
// result and threshold offsets, DAC configurations, and the per-board vectors (TTL words, input
// shapers and delays, enables, resets).
const SharedCopy sharedSettings[] = {
    // time-and-charge digitizer window: latency, match window, ADC windows and zero suppression,
    // edges, HPTDC header and trailer, run logic
    QEM_SHARED(ovikCoreConfig.latency),
    QEM_SHARED(ovikCoreConfig.matchWin),
    QEM_SHARED(ovikCoreConfig.hptdcHeaderEn),
    QEM_SHARED(ovikCoreConfig.hptdcTrailerEn),
    QEM_SHARED(ovikCoreConfig.leadingEdgeEn),
    QEM_SHARED(ovikCoreConfig.trailingEdgeEn),
    QEM_SHARED(waveRecConfig.zsMode),
    QEM_SHARED(waveRecConfig.preWin),
    QEM_SHARED(waveRecConfig.win),
    QEM_SHARED(runLogicConfig),
    // 64-channel digitizer configuration widget: window size and latency (above), test pattern,
    // sparse-readout and run-logic blocks
    QEM_SHARED(adcPatternEn),
    QEM_SHARED(adcPattern),
    QEM_SHARED(sparseParams),
    // Yit trigger/readout controller: the physical-trigger block but the board's run enable
    [](ModularDeviceConfig &board, const ModularDeviceConfig &common) {
        const quint8 runEn = board.kibCoreConfig.rcTrig.runEn;
        board.kibCoreConfig = common.kibCoreConfig;
        board.kibCoreConfig.rcTrig.runEn = runEn;
    },
    // Wox trigger/readout controller: the trigger logic (input shapers and delays are per board)
    QEM_SHARED(woxKibConfig.eastLogic),
    QEM_SHARED(woxKibConfig.eastThr),
    QEM_SHARED(woxKibConfig.westLogic),
    QEM_SHARED(woxKibConfig.westThr),
    QEM_SHARED(woxKibConfig.outLogic),
    QEM_SHARED(woxKibConfig.phyTrigLut),
    // Wox trigger logic unit: the TOF TTL logic
    QEM_SHARED(gixTofTtlLogicOr),
};

#undef QEM_SHARED

} // namespace

ModularDeviceConfig &ModularDeviceConfig::operator=(ModularDeviceConfig &&other)
{
    if (this != &other)
        takeOver(*this, other);
    return *this;
}

void ModularDeviceConfig::unify_config(const ModularDeviceConfig &common)
{
    if (this == &common)
        return;
    for (SharedCopy copy : sharedSettings)
        copy(*this, common);
}
