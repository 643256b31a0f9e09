// The run-control line protocol without sockets: what a peer's line becomes, and the events.

#include <qem-daq/rc/RcProtocol.h>
#include <qem-daq/rc/RunDocument.h>

#include <QJsonDocument>
#include <QtTest>

// Feeds request lines to parseRcRequest() and compares the bytes that the event and reply
// functions write, all in memory. Each row of parse_data() gives parse() one line with either the
// run and event number it stands for or, for an Invalid command, a part of the error text. The
// last pair of slots goes round in a circle: a run number comes in as a JSON number or as text,
// goes out in the same form, and the written form reads as the same run again. The metatype
// declared here lets the command enum serve as a column of the table.
Q_DECLARE_METATYPE(RcRequest::Command)

class tst_RcProtocol : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void events();
    void runNumberGoesBackExactlyInItsForm_data();
    void runNumberGoesBackExactlyInItsForm();
};

void tst_RcProtocol::parse_data()
{
    using C = RcRequest::Command;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<C>("command");
    QTest::addColumn<QString>("runIndex");
    QTest::addColumn<qint64>("runNumber");
    QTest::addColumn<QVariant>("eventNumber");
    // Looked for in Invalid rows, where parse() stops after the error text; the run and event
    // columns of those rows are fillers that are not compared. An empty part would match any text,
    // so each Invalid row has to name one.
    QTest::addColumn<QString>("errorPart");

    // An invalid QVariant means that the line names no event number, which is kept apart from
    // event number 0.
    const QVariant none;
    QTest::newRow("start") << QByteArray(R"({"cmd":"start","runIndex":"r7","runNumber":12,"startEvNum":100})")
                           << C::Start << "r7" << qint64(12) << QVariant::fromValue<qulonglong>(100) << "";
    QTest::newRow("start without event number")
        << QByteArray(R"({"cmd":"start","runIndex":"r7","runNumber":0})") << C::Start << "r7" << qint64(0) << none << "";
    QTest::newRow("start event number null")
        << QByteArray(R"({"cmd":"start","runIndex":"r7","runNumber":1,"startEvNum":null})") << C::Start << "r7"
        << qint64(1) << none << "";
    // 9007199254740993 is 2^53 + 1, the first whole number that a double cannot hold, and
    // 18446744073709551615 is 2^64 - 1. The run number is a signed 64-bit value and the event
    // number an unsigned one, so their upper ends differ.
    QTest::newRow("numbers as decimal text")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":"9007199254740993","startEvNum":"18446744073709551615"})")
        << C::Start << "r" << qint64(9007199254740993LL)
        << QVariant::fromValue<qulonglong>(18446744073709551615ULL) << "";
    // A single "0" is the one text that may begin with a zero; "00" and "07" are refused further
    // down.
    QTest::newRow("zero as decimal text") << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":"0"})") << C::Stop
                                          << "r" << qint64(0) << none << "";
    // JSON numbers are integers over the whole 64-bit range, not doubles.
    QTest::newRow("numbers beyond 2^53")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":9007199254740993,"startEvNum":18446744073709551615})")
        << C::Start << "r" << qint64(9007199254740993LL) << QVariant::fromValue<qulonglong>(18446744073709551615ULL) << "";
    QTest::newRow("largest run number") << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":9223372036854775807})")
                                        << C::Stop << "r" << qint64(9223372036854775807LL) << none << "";
    // An exponent is fine as long as the value is whole: 1.7e1 is 17.
    QTest::newRow("whole number with exponent") << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":1.7e1})")
                                                << C::Stop << "r" << qint64(17) << none << "";
    // The last value accepted with a fraction part: up to 2^53 a double holds each whole number
    // exactly, and 2^53 + 1 in the same form is refused below.
    QTest::newRow("2^53 with a fraction") << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":9007199254740992.0})")
                                          << C::Stop << "r" << qint64(9007199254740992LL) << none << "";
    // 1700e-2 is 17 again, and 0.0 is a valid event number 0, not a missing one.
    QTest::newRow("whole number with a negative exponent")
        << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":1700e-2,"stopEvNum":0.0})") << C::Stop << "r"
        << qint64(17) << QVariant::fromValue<qulonglong>(0) << "";
    // The minus sign alone does not make the number negative: -0 reads as run 0.
    QTest::newRow("minus zero") << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":-0})") << C::Stop << "r"
                                << qint64(0) << none << "";
    QTest::newRow("stop") << QByteArray(R"({"cmd":"stop","runIndex":"r7","runNumber":12,"stopEvNum":5})") << C::Stop
                          << "r7" << qint64(12) << QVariant::fromValue<qulonglong>(5) << "";
    QTest::newRow("status") << QByteArray(R"({"cmd":"status"})") << C::Status << "" << qint64(0) << none << "";

    QTest::newRow("not json") << QByteArray("start please") << C::Invalid << "" << qint64(0) << none << "Malformed";
    QTest::newRow("truncated") << QByteArray(R"({"cmd":"start")") << C::Invalid << "" << qint64(0) << none << "Malformed";
    QTest::newRow("array") << QByteArray(R"(["start"])") << C::Invalid << "" << qint64(0) << none << "not a JSON object";
    QTest::newRow("no cmd") << QByteArray(R"({"runIndex":"r"})") << C::Invalid << "" << qint64(0) << none << "\"cmd\"";
    QTest::newRow("cmd not text") << QByteArray(R"({"cmd":1})") << C::Invalid << "" << qint64(0) << none << "\"cmd\"";
    QTest::newRow("unknown cmd") << QByteArray(R"({"cmd":"launch"})") << C::Invalid << "" << qint64(0) << none
                                 << "Unknown command (launch)";
    // The run fields are complete here, so the capital letters are the sole reason for the
    // refusal.
    QTest::newRow("cmd case") << QByteArray(R"({"cmd":"START","runIndex":"r","runNumber":1})") << C::Invalid << ""
                              << qint64(0) << none << "Unknown command";
    QTest::newRow("no run index") << QByteArray(R"({"cmd":"start","runNumber":1})") << C::Invalid << "" << qint64(0)
                                  << none << "runIndex";
    QTest::newRow("empty run index") << QByteArray(R"({"cmd":"stop","runIndex":"","runNumber":1})") << C::Invalid
                                     << "" << qint64(0) << none << "runIndex";
    QTest::newRow("run index number") << QByteArray(R"({"cmd":"start","runIndex":5,"runNumber":1})") << C::Invalid
                                      << "" << qint64(0) << none << "runIndex";
    QTest::newRow("no run number") << QByteArray(R"({"cmd":"stop","runIndex":"r"})") << C::Invalid << "" << qint64(0)
                                   << none << "runNumber";
    QTest::newRow("negative run number") << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":-1})")
                                         << C::Invalid << "" << qint64(0) << none << "runNumber";
    QTest::newRow("fractional run number") << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":1.5})")
                                           << C::Invalid << "" << qint64(0) << none << "runNumber";
    // 1e300 is a whole number, but far above the int64 maximum of about 9.2e18.
    QTest::newRow("run number beyond exact") << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":1e300})")
                                             << C::Invalid << "" << qint64(0) << none << "runNumber";
    // A double would round these to 2^53: the text is not an exact integer.
    QTest::newRow("beyond 2^53 with a fraction")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":9007199254740993.0})") << C::Invalid << ""
        << qint64(0) << none << "\"runNumber\" must be a non-negative integer";
    // Written out, this is 9007199254740993, which is accepted as plain digits; the exponent form
    // is what makes it inexact.
    QTest::newRow("beyond 2^53 with an exponent")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":9.007199254740993e15})") << C::Invalid << ""
        << qint64(0) << none << "\"runNumber\" must be a non-negative integer";
    QTest::newRow("event number beyond 2^53 with a fraction")
        << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":1,"stopEvNum":9007199254740993.0})") << C::Invalid
        << "" << qint64(0) << none << "stopEvNum";
    // Near 17 doubles lie about 3.6e-15 apart, so this text turns into exactly 17.0 on conversion.
    // A check of the converted value would accept it; the refusal has to come from the text.
    QTest::newRow("fraction below a whole number")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":17.000000000000001})") << C::Invalid << ""
        << qint64(0) << none << "runNumber";
    QTest::newRow("run number text not decimal") << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":"0x10"})")
                                                 << C::Invalid << "" << qint64(0) << none << "runNumber";
    // A decimal string is digits only, so that it goes back as the peer wrote it.
    for (const char *text : {" 7", "7 ", "+7", "07", "00", "", "7\\u0000"})
        QTest::addRow("run number text '%s'", text)
            << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":")") + text + R"("})" << C::Invalid << ""
            << qint64(0) << none << "\"runNumber\" must be a non-negative integer";
    // The digits-only rule for text holds for event numbers as well: "05" would go back as "5".
    QTest::newRow("event number text with a leading zero")
        << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":1,"stopEvNum":"05"})") << C::Invalid << ""
        << qint64(0) << none << "stopEvNum";
    // This is 2^63, one more than the largest run number accepted above.
    QTest::newRow("run number text beyond int64")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":"9223372036854775808"})") << C::Invalid << ""
        << qint64(0) << none << "runNumber";
    QTest::newRow("run number beyond int64")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":9223372036854775808})") << C::Invalid << ""
        << qint64(0) << none << "runNumber";
    // This is 2^64, one more than the largest event number accepted above.
    QTest::newRow("event number beyond 64 bits")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":1,"startEvNum":18446744073709551616})") << C::Invalid
        << "" << qint64(0) << none << "startEvNum";
    // The sign has to be noticed for large integers too, which do not go through a double.
    QTest::newRow("negative run number beyond 2^53")
        << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":-9007199254740993})") << C::Invalid << ""
        << qint64(0) << none << "runNumber";
    QTest::newRow("bad start event number") << QByteArray(R"({"cmd":"start","runIndex":"r","runNumber":1,"startEvNum":"x"})")
                                            << C::Invalid << "" << qint64(0) << none << "startEvNum";
    QTest::newRow("bad stop event number") << QByteArray(R"({"cmd":"stop","runIndex":"r","runNumber":1,"stopEvNum":-3})")
                                           << C::Invalid << "" << qint64(0) << none << "stopEvNum";
}

void tst_RcProtocol::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(RcRequest::Command, command);
    QFETCH(QString, runIndex);
    QFETCH(qint64, runNumber);
    QFETCH(QVariant, eventNumber);
    QFETCH(QString, errorPart);

    const RcRequest request = parseRcRequest(line);
    QCOMPARE(request.command, command);
    if (command == RcRequest::Command::Invalid) {
        QVERIFY2(request.error.contains(errorPart), qPrintable(request.error));
        return;
    }
    QVERIFY(request.error.isEmpty());
    QCOMPARE(request.runId.runIndex, runIndex);
    QCOMPARE(request.runId.runNumber, runNumber);
    // A run that a peer names is not a local one; the flag is written out again as "local" in
    // events and replies.
    QVERIFY(!request.runId.local);
    // Validity is compared first, because toULongLong() gives 0 for an invalid QVariant and a
    // missing number would pass for event 0.
    QCOMPARE(request.eventNumber.isValid(), eventNumber.isValid());
    if (eventNumber.isValid())
        QCOMPARE(request.eventNumber.toULongLong(), eventNumber.toULongLong());
}

void tst_RcProtocol::events()
{
    const RcRunId run(QStringLiteral("r1"), 4);
    // Exactly one line, else an empty object that fails the comparisons below.
    const auto parsed = [](const QByteArray &line) {
        if (!line.endsWith('\n') || line.count('\n') != 1)
            return QJsonObject();
        return QJsonDocument::fromJson(line).object();
    };

    // A text with a newline and quotes stays on its one line.
    const QJsonObject warning = parsed(rcRunMessageEvent("warning", run, "two\nlines \"quoted\""));
    QCOMPARE(warning.value("event").toString(), QString("warning"));
    QCOMPARE(warning.value("text").toString(), QString("two\nlines \"quoted\""));
    QCOMPARE(warning.value("run").toObject().value("runIndex").toString(), QString("r1"));
    QCOMPARE(warning.value("run").toObject().value("runNumber").toInt(), 4);

    const ClientIndex client(DaqModule::Ovik2Program, ProgramIndex("site1", "inst2"));
    const QJsonObject config{{"allowRemoteControl", true}};
    const QJsonObject document = parsed(rcRunDocumentEvent(RunDocument(run, client, config)));
    QCOMPARE(document.value("event").toString(), QString("runDocument"));
    QCOMPARE(document.value("config").toObject(), config);
    // The program type goes out as the number of the enum value, 28 for Ovik2Program, and not as
    // its name.
    QCOMPARE(document.value("client").toObject().value("programType").toInt(), 28);
    QCOMPARE(document.value("client").toObject().value("siteName").toString(), QString("site1"));
    QCOMPARE(document.value("client").toObject().value("instanceName").toString(), QString("inst2"));

    const QJsonObject state = parsed(rcLine(rcStateEvent(FsmState::Running)));
    // Comparing the whole object also catches a key too many.
    QCOMPARE(state, (QJsonObject{{"event", "state"}, {"state", "Running"}}));

    const QJsonObject unknownState = parsed(rcLine(rcStatusReply(std::nullopt, false)));
    // For a missing key value() gives an undefined value, for which isNull() is false. So the key
    // has to be there with null when no state is known.
    QVERIFY(unknownState.value("state").isNull());
    QCOMPARE(unknownState.value("allowed").toBool(), false);
}

void tst_RcProtocol::runNumberGoesBackExactlyInItsForm_data()
{
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("written");
    // Both columns hold raw JSON, with the quotes as part of the text rows, so that 17 and "17"
    // stay two different cases.
    QTest::newRow("number") << QByteArray("17") << QByteArray("17");
    QTest::newRow("number beyond 2^53") << QByteArray("9007199254740993") << QByteArray("9007199254740993");
    QTest::newRow("largest number") << QByteArray("9223372036854775807") << QByteArray("9223372036854775807");
    QTest::newRow("text") << QByteArray(R"("17")") << QByteArray(R"("17")");
    QTest::newRow("largest text") << QByteArray(R"("9223372036854775807")") << QByteArray(R"("9223372036854775807")");
}

void tst_RcProtocol::runNumberGoesBackExactlyInItsForm()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, written);
    const RcRequest request = parseRcRequest(R"({"cmd":"start","runIndex":"r","runNumber":)" + given + "}");
    QCOMPARE(request.command, RcRequest::Command::Start);
    // The comparisons below are made on bytes: reading the output back through a JSON parser could
    // round a number beyond 2^53 and hide the difference. That is why the keys stand here in
    // sorted order and without spaces, as they are written.
    const QByteArray run = R"({"local":false,"runIndex":"r","runNumber":)" + written + "}";

    QCOMPARE(rcForwardedReply(request.commandName, request.runId), R"({"reply":"start","run":)" + run + "}\n");
    QCOMPARE(rcRunMessageEvent("warning", request.runId, "w"), R"({"event":"warning","run":)" + run + R"(,"text":"w"})" "\n");
    const QJsonObject config{{"a", 1}};
    const ClientIndex client(DaqModule::Ovik2Program, ProgramIndex("s", "i"));
    const QByteArray document = rcRunDocumentEvent(RunDocument(request.runId, client, config));
    // Compares the end of the line, since "client" and "config" sort before "event" and "run" and
    // so take up its front part.
    QVERIFY2(document.endsWith(R"("event":"runDocument","run":)" + run + "}\n"), document.constData());

    // A stop that names the run as the program wrote it reads the same run.
    const RcRequest stop = parseRcRequest(R"({"cmd":"stop","runIndex":"r","runNumber":)" + written + "}");
    QCOMPARE(stop.command, RcRequest::Command::Stop);
    QCOMPARE(stop.runId, request.runId);
}

QTEST_GUILESS_MAIN(tst_RcProtocol)
#include "tst_RcProtocol.moc"
