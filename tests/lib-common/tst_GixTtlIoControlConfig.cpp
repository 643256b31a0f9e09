// The TTL signals of a trigger logic unit: every input and output gives its own word, with a name
// and a description, and words no editor made are named rather than misread.

#include <lib-common/GixTtlIoControlConfig.h>

#include <QSet>
#include <QtTest>

class tst_GixTtlIoControlConfig : public QObject
{
    Q_OBJECT
private slots:
    void everySignalHasItsOwnWord();
    void wordTexts();
};

void tst_GixTtlIoControlConfig::everySignalHasItsOwnWord()
{
    QSet<quint16> words;
    QSet<QString> names;
    int count = 0;
    for (GixTtlInput input : GixTtlIoControlConfig::getInputs()) {
        reg_gix_ttl_io_t word;
        word.setInput(input);
        QVERIFY(!word.isOutput());
        words << word.value;
        names << QStringLiteral("in ") + GixTtlIoControlConfig::getName(input);
        QVERIFY(!GixTtlIoControlConfig::getPrettyName(input).isEmpty());
        ++count;
    }
    for (GixTtlOutput output : GixTtlIoControlConfig::getOutputs()) {
        reg_gix_ttl_io_t word;
        word.setOutput(output);
        QVERIFY(word.isOutput());
        words << word.value;
        names << QStringLiteral("out ") + GixTtlIoControlConfig::getName(output);
        QVERIFY(!GixTtlIoControlConfig::getPrettyName(output).isEmpty());
        ++count;
    }
    QVERIFY(count > 2);
    QCOMPARE(words.size(), count);
    QCOMPARE(names.size(), count);
}

void tst_GixTtlIoControlConfig::wordTexts()
{
    GixTtlIoControlConfig config;
    reg_gix_ttl_io_t in;
    in.setInput(GixTtlInput::Veto);
    reg_gix_ttl_io_t out;
    out.setOutput(GixTtlOutput::LumTrigger);
    config << in << out << reg_gix_ttl_io_t{0x80FE};
    QCOMPARE(config.toString(), QStringLiteral("LEMO #1 In: Veto, LEMO #2 Out: LumTrig, LEMO #3 Out: #254"));
    // The record keeps the plain vector's form and equality.
    const QVector<reg_gix_ttl_io_t> plain = config;
    QCOMPARE(GixTtlIoControlConfig(plain), config);
}

QTEST_GUILESS_MAIN(tst_GixTtlIoControlConfig)
#include "tst_GixTtlIoControlConfig.moc"
