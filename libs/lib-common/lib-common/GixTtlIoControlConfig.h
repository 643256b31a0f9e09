#pragma once
// The TTL input/output setting of one trigger logic unit: one reg_gix_ttl_io_t word per LEMO
// connector, in connector order (the form of ModularDeviceConfig.gixTtlIoConfig), and the signals a
// connector can be set to, with their names and descriptions.

#include "ConfigBlocks.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

class GixTtlIoControlConfig : public QVector<reg_gix_ttl_io_t>
{
public:
    using QVector<reg_gix_ttl_io_t>::QVector;
    GixTtlIoControlConfig() = default;
    GixTtlIoControlConfig(const QVector<reg_gix_ttl_io_t> &words) : QVector<reg_gix_ttl_io_t>(words) {}

    // Every signal once, in the order the editors list them.
    static QList<GixTtlInput> getInputs();
    static QList<GixTtlOutput> getOutputs();
    // Short names ("ExtTrig") and one-line descriptions.
    static QString getName(GixTtlInput input);
    static QString getName(GixTtlOutput output);
    static QString getPrettyName(GixTtlInput input);
    static QString getPrettyName(GixTtlOutput output);
    // "In: <name>" or "Out: <name>" for one word.
    static QString getWordText(const reg_gix_ttl_io_t &word);
    // "LEMO #1 In: ExtTrig, LEMO #2 Out: TofTrig, ..." for the log.
    QString toString() const;
};

Q_DECLARE_METATYPE(GixTtlIoControlConfig)
