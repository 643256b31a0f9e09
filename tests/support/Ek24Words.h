#pragma once
// A controller's TTL words from plain values, for the tests.

#include <lib-common/ConfigBlocks.h>

#include <QVector>

inline Ek24TtlIoConfig ek24Words(const QVector<quint16> &values)
{
    Ek24TtlIoConfig config;
    for (quint16 value : values)
        config.append(reg_ek24_ttl_io_t{value});
    return config;
}
