#pragma once
// SPI control of a digitizer's octal ADC chips: the set-up after power-up, the test pattern and the
// alignment of the deserializer lanes (SerDes calibration).

#include "AdcSpiBaseModule.h"
#include <qem-daq/device/QemSdbIds.h>

#include <QList>

class AdcSpiLtm9011Module : public AdcSpiBaseModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NCHIPS = 0x00,    // ADC chips behind the SPI master (read)
        REG_SPI_CHIP = 0x01,  // chip select for the next transfer
        REG_SPI_ADDR = 0x02,  // ADC register address
        REG_SPI_DATA = 0x03,  // writing it sends (chip, address, data)
        REG_LANE_LOCK = 0x08, // bit per lane: the lane sees the test pattern at its delay (read)
        REG_LANE_DELAY = 0x10, // one delay word per lane, 0..31
        REG_COUNT = 0x20,
    };
    // ADC registers written through SPI.
    enum AdcReg : quint16 {
        ADC_RESET = 0x00,
        ADC_POWER_DOWN = 0x01,
        ADC_OUTPUT_MODE = 0x02,
        ADC_TEST_PATTERN_HIGH = 0x03, // bit 7: test pattern on; bits 0-5: pattern bits 8-13
        ADC_TEST_PATTERN_LOW = 0x04,
    };
    static constexpr int MAX_LANES = 16;
    static constexpr int MAX_DELAY = 31;

    using AdcSpiBaseModule::AdcSpiBaseModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::AdcSpiLtm9011}; }

    bool init() override;

    int chipCount() const { return m_nChips; }
    // Resets every ADC chip and sets its default operating mode.
    bool setup();
    // Data lanes per ADC chip (from the board's build parameters); the SerDes calibration aligns
    // chips × lanes lanes. Values outside 1..MAX_LANES are ignored.
    void setLaneCount(int lanes);
    int laneCount() const { return m_lanes; }

    bool writeTestPattern(quint16 pattern) override;
    bool writeTestPatternEnable(bool enable) override;
    bool calibrateSerDes(bool hardMode, QString *report) override;

private:
    bool writeSpi(const QList<QPair<quint16, quint16>> &regs);
    bool writePatternRegs();

    int m_nChips = 0;
    int m_lanes = 2;
    quint16 m_pattern = 0;
    bool m_patternEnabled = false;
};
