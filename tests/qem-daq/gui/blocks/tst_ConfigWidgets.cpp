// The block editors: a configuration received is shown without being sent back, an operator's
// edit is sent once with the whole block, and each editor's own limits.

#include <qem-daq/gui/blocks/FirFilterWidget.h>
#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>
#include <qem-daq/gui/common/HeldValueDoubleSpinBox.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/models/CommonSpinBoxDelegate.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/gui/blocks/TtlIoWidget.h>
#include <qem-daq/gui/blocks/WaveBlcWidget.h>

#include <QCheckBox>
#include <QComboBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const DeviceIndex a(0xD3, 0x31);
const DeviceIndex b(0xD3, 0x32);

// The index appears twice for each board, as the map key and inside the value; each listed board
// is enabled.
DeviceIndexEnabledMap enabledList(std::initializer_list<DeviceIndex> boards)
{
    DeviceIndexEnabledMap list;
    for (const DeviceIndex &index : boards)
        list.insert(index, DeviceIndexEnabled(index, true));
    return list;
}

} // namespace

class tst_ConfigWidgets : public QObject
{
    Q_OBJECT

private slots:
    void runLogic();
    void runLogicProgressFromController();
    void trigger();
    void triggerChannelsFromBuildParameters();
    void firFilter();
    void firCoefficients_data();
    void firCoefficients();
    void baselineCorrection();
    void ttl();
    void heldValuesBeyondTheBoxes_data();
    void heldValuesBeyondTheBoxes();
    void delegateEditorShowsTheHeldValue();
};

void tst_ConfigWidgets::runLogic()
{
    RunLogicWidget widget;
    // Connected before the configuration is set, so the count of 0 below proves that showing a
    // received block sends nothing. The other editor tests rely on the same order.
    QSignalSpy sent(&widget, &RunLogicWidget::runLogicConfigChanged);
    RunLogicConfig config;
    config.timeLimitEn = 1;
    config.timeLimit = 600;
    config.countLimit = 5000;
    widget.setRunLogicConfig(config);
    QCOMPARE(sent.count(), 0);
    QVERIFY(widget.timeLimitCheckBox()->isChecked());
    QCOMPARE(widget.timeLimitSpinBox()->value(), 600);
    // Only the time limit was switched on, so the event limit cannot be edited yet, though its
    // 5000 is kept.
    QVERIFY(!widget.countLimitSpinBox()->isEnabled());

    widget.countLimitCheckBox()->setChecked(true);
    QCOMPARE(sent.count(), 1);
    // takeFirst also empties the spy, so each later edit is again expected to bring the count to
    // 1.
    RunLogicConfig edited = sent.takeFirst().at(0).value<RunLogicConfig>();
    QCOMPARE(edited.countLimitEn, quint8(1));
    // The 5000 came with the configuration while its box was disabled; switching the limit on
    // sends it unchanged.
    QCOMPARE(edited.countLimit, quint32(5000));
    QCOMPARE(edited.timeLimit, quint32(600));
    QCOMPARE(edited.spill, config.spill); // members the widget does not show are kept
    widget.timeLimitSpinBox()->setValue(30);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.takeFirst().at(0).value<RunLogicConfig>().timeLimit, quint32(30));
}

void tst_ConfigWidgets::runLogicProgressFromController()
{
    RunLogicController controller;
    RunLogicWidget widget;
    widget.setController(&controller);
    RunLogicMultiStatus status;
    status.armed = true;
    // The limit is 60 and the progress 12, shown as "12 / 60 s". The other limit is left as it is
    // in a fresh status and shows as "off".
    status.time = RunLogicStatus{true, 60, 12, false};
    // Qt signals are public functions, so the test can emit the controller's signal itself and
    // needs no run to produce a status.
    emit controller.runLogicStatusChanged(status);
    QCOMPARE(widget.runLogicStatus(), status);
    QCOMPARE(widget.progressText(), QStringLiteral("12 / 60 s; off"));
    QCOMPARE(RunLogicWidget::limitText(RunLogicStatus{true, 100, 100, true}, QString()), QStringLiteral("100 / 100"));
}

void tst_ConfigWidgets::trigger()
{
    TrigCtrlStatWidget widget;
    QSignalSpy sent(&widget, &TrigCtrlStatWidget::trigCtrlStatConfigChanged);
    TrigCtrlStatConfig config;
    // Binary 101: channels 0 and 2 are on and channel 1 is off.
    config.chTrigEnMask = 0x5;
    config.auxWord3 = 7;
    widget.setTrigCtrlStatConfig(config);
    widget.setDeviceList(enabledList({a}));
    QCOMPARE(sent.count(), 0);
    // The board is enabled but has not reported build parameters, so the default number of
    // channels is shown.
    QCOMPARE(widget.channelCount(), TrigCtrlStatWidget::defaultChannelCount);
    QVERIFY(widget.channelCheckBox(0)->isChecked());
    QVERIFY(!widget.channelCheckBox(1)->isChecked());
    QVERIFY(widget.channelCheckBox(2)->isChecked());

    widget.channelCheckBox(1)->setChecked(true);
    QCOMPARE(sent.count(), 1);
    const auto edited = sent.takeFirst().at(0).value<TrigCtrlStatConfig>();
    // Checking channel 1 adds bit 1 to the mask: 0x5 | 0x2 = 0x7.
    QCOMPARE(edited.chTrigEnMask, quint64(0x7));
    QCOMPARE(edited.auxWord3, quint16(7));

    widget.setChannelsEnabled(false);
    // Clearing several boxes must send one configuration, not one for each box that changes.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.takeFirst().at(0).value<TrigCtrlStatConfig>().chTrigEnMask, quint64(0)); // 16 shown, bits above were 0
    // The mask is already 0, so this changes nothing and must not be sent.
    widget.setChannelsEnabled(false);
    QCOMPARE(sent.count(), 0);
}

void tst_ConfigWidgets::triggerChannelsFromBuildParameters()
{
    TrigCtrlStatWidget widget;
    TrigCtrlStatConfig config; // all ones
    widget.setTrigCtrlStatConfig(config);
    widget.setDeviceList(enabledList({a}));
    widget.setTrigCtrlBp(b, TrigCtrlBuildParams{32, 4}); // b not enabled: not counted
    QCOMPARE(widget.channelCount(), TrigCtrlStatWidget::defaultChannelCount);
    widget.setTrigCtrlBp(a, TrigCtrlBuildParams{8, 4});
    QCOMPARE(widget.channelCount(), 8);
    // The parameters of b were stored while it was disabled, so enabling it is enough. The count
    // is the largest among the enabled boards: 32 against 8.
    widget.setDeviceList(enabledList({a, b}));
    QCOMPARE(widget.channelCount(), 32);
    // A newly shown box takes its state from the held mask, which has kept the bits of channels
    // that were not shown before.
    QVERIFY(widget.channelCheckBox(31)->isChecked());
    widget.setTrigCtrlBp(b, TrigCtrlBuildParams{1000, 4});
    // A reported count of 1000 is cut to the maximum, so a board cannot make the editor build
    // boxes beyond it.
    QCOMPARE(widget.channelCount(), TrigCtrlStatWidget::maxChannelCount);

    // Clearing the shown channels keeps the bits of channels beyond them.
    widget.setTrigCtrlBp(b, TrigCtrlBuildParams{4, 4});
    // Both boards have to be lowered, as the larger count decides how many boxes are shown.
    widget.setTrigCtrlBp(a, TrigCtrlBuildParams{4, 4});
    QSignalSpy sent(&widget, &TrigCtrlStatWidget::trigCtrlStatConfigChanged);
    widget.setChannelsEnabled(false);
    // The mask began as all ones and only the 4 shown channels are cleared, so bits 0 to 3 are 0
    // and all higher bits stay 1.
    QCOMPARE(sent.takeFirst().at(0).value<TrigCtrlStatConfig>().chTrigEnMask, ~quint64(0xF));
}

void tst_ConfigWidgets::firFilter()
{
    FirFilterWidget widget;
    QSignalSpy sent(&widget, &FirFilterWidget::firFilterConfigChanged);
    FirFilterConfig config;
    config.auxFlag = 1;
    config.auxValue = 3;
    config.coefficients = {1, -2, 1};
    widget.setFirFilterConfig(config);
    QCOMPARE(sent.count(), 0);
    QVERIFY(widget.enableCheckBox()->isChecked());
    QCOMPARE(widget.coefficientsEdit()->text(), QStringLiteral("1, -2, 1"));

    widget.coefficientsEdit()->setText(QStringLiteral("4 4,4"));
    // Setting the text sends nothing by itself; the list is parsed and sent in this call. Blanks
    // and commas both separate numbers, so "4 4,4" gives three.
    widget.applyCoefficientsText();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.takeFirst().at(0).value<FirFilterConfig>().coefficients, (QVector<short>{4, 4, 4}));
    widget.applyCoefficientsText(); // unchanged
    QCOMPARE(sent.count(), 0);

    // The enabled boards' build limits the list; a refused list is marked and not sent.
    widget.setDeviceList(enabledList({a}));
    // At most 2 coefficients of 8 bits each, which allows values from -128 to 127.
    widget.setFirFilterBp(a, FirFilterBuildParams{2, 8});
    QCOMPARE(widget.maxCoefficients(), 2);
    QCOMPARE(widget.coefficientBits(), 8);
    widget.coefficientsEdit()->setText(QStringLiteral("1, 2, 3"));
    widget.applyCoefficientsText();
    QCOMPARE(sent.count(), 0);
    QVERIFY(!widget.errorText().isEmpty());
    widget.coefficientsEdit()->setText(QStringLiteral("127, -128"));
    // Both values lie exactly on the 8-bit limits. An accepted list also clears the mark left by
    // the refused one.
    widget.applyCoefficientsText();
    QCOMPARE(sent.count(), 1);
    QVERIFY(widget.errorText().isEmpty());

    widget.enableCheckBox()->setChecked(false);
    // The previous signal was not taken from the spy, so this edit brings the count to 2.
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.last().at(0).value<FirFilterConfig>().auxFlag, quint8(0));
}

void tst_ConfigWidgets::firCoefficients_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("count");
    // An empty text is a valid list without coefficients, not an error.
    QTest::newRow("empty") << "" << 4 << 16 << true << 0;
    QTest::newRow("commas and blanks") << " 1,2 ,  3 " << 4 << 16 << true << 3;
    QTest::newRow("too many") << "1 2 3" << 2 << 16 << false << 0;
    QTest::newRow("16-bit limits") << "32767 -32768" << 4 << 16 << true << 2;
    QTest::newRow("above 16 bits") << "32768" << 4 << 16 << false << 0;
    // Signed n-bit values run from -2^(n-1) to 2^(n-1)-1. For 12 bits that is -2048 to 2047, so
    // 2048 is refused here while -2048 in the next row is accepted.
    QTest::newRow("above 12 bits") << "2048" << 4 << 12 << false << 0;
    QTest::newRow("12-bit low") << "-2048" << 4 << 12 << true << 1;
    QTest::newRow("not a number") << "1, x" << 4 << 16 << false << 0;
    QTest::newRow("fraction") << "1.5" << 4 << 16 << false << 0;
}

void tst_ConfigWidgets::firCoefficients()
{
    QFETCH(QString, text);
    QFETCH(int, maxCount);
    QFETCH(int, bits);
    QFETCH(bool, accepted);
    QFETCH(int, count);
    QString error;
    const auto parsed = FirFilterWidget::parseCoefficients(text, maxCount, bits, &error);
    QCOMPARE(parsed.has_value(), accepted);
    // The error text is filled exactly when the list is refused; callers can rely on either sign.
    QCOMPARE(error.isEmpty(), accepted);
    if (parsed)
        QCOMPARE(parsed->size(), count);
}

void tst_ConfigWidgets::baselineCorrection()
{
    WaveBlcWidget widget;
    QSignalSpy sent(&widget, &WaveBlcWidget::waveBlcConfigChanged);
    WaveBlcConfig config;
    // Bit 0 switches the correction on. Bit 4 is set as well, to show that the checkbox leaves the
    // other bits alone: 0x11 becomes 0x10.
    config.auxWord = 0x11;
    config.common.auxWord1 = 32;
    config.common.auxValue1 = -40;
    // The widget is given an entry for a single channel, which an edit of the common values must
    // not lose.
    config.channels.insert(3, WaveBlcChannelConfig());
    widget.setWaveBlcConfig(config);
    QCOMPARE(sent.count(), 0);
    QVERIFY(widget.enableCheckBox()->isChecked());
    QCOMPARE(widget.windowSpinBox()->value(), 32);
    QCOMPARE(widget.lowLimitSpinBox()->value(), -40);

    widget.enableCheckBox()->setChecked(false);
    QCOMPARE(sent.count(), 1);
    const auto edited = sent.takeFirst().at(0).value<WaveBlcConfig>();
    QCOMPARE(edited.auxWord, quint16(0x10)); // only the enable bit changes
    QCOMPARE(edited.channels, config.channels); // channels' own entries are kept
    widget.thresholdSpinBox()->setValue(250);
    QCOMPARE(sent.takeFirst().at(0).value<WaveBlcConfig>().common.auxWord3, quint16(250));
}

void tst_ConfigWidgets::ttl()
{
    TtlIoWidget widget;
    QSignalSpy sent(&widget, &TtlIoWidget::ttlCfgChanged);
    TtlIoConfig startUp;
    // With no configured words yet, the start-up words are what the editor shows.
    startUp.regs = {reg_ttl_io_t{0x11}, reg_ttl_io_t{0x22}};
    widget.setStartUpCfg(startUp);
    QCOMPARE(widget.wordCount(), 2); // shown while the configuration holds no words
    QCOMPARE(widget.wordSpinBox(1)->value(), 0x22);
    QCOMPARE(sent.count(), 0);

    // Editing one word sends the whole list the operator sees.
    widget.wordSpinBox(0)->setValue(0x15);
    QCOMPARE(sent.count(), 1);
    // The second word was never edited and comes from the start-up list. It is sent too, because
    // the sent list replaces the whole block.
    QCOMPARE(sent.takeFirst().at(0).value<TtlIoConfig>().regs, (QVector<reg_ttl_io_t>{reg_ttl_io_t{0x15}, reg_ttl_io_t{0x22}}));

    TtlIoConfig config;
    config.regs = {reg_ttl_io_t{1}, reg_ttl_io_t{2}, reg_ttl_io_t{3}};
    widget.setTtlCfg(config);
    // Once the configuration has words of its own they take precedence, and an empty start-up list
    // must not clear them.
    widget.setStartUpCfg(TtlIoConfig()); // the configuration's words stay
    QCOMPARE(sent.count(), 0);
    QCOMPARE(widget.wordCount(), 3);
    QCOMPARE(widget.wordSpinBox(2)->value(), 3);
    // Giving a spin box the value it already has raises no change signal, so nothing is sent.
    widget.wordSpinBox(2)->setValue(3); // unchanged
    QCOMPARE(sent.count(), 0);
}

void tst_ConfigWidgets::heldValuesBeyondTheBoxes_data()
{
    QTest::addColumn<QString>("box");
    // One column of type double serves integer and real boxes alike; it holds each 32-bit integer
    // exactly.
    QTest::addColumn<double>("held");
    // An int ends at 2147483647, while the unsigned 32-bit members reach 4294967295. The integer
    // rows lie between the two, where a plain spin box cannot hold the value.
    QTest::newRow("run time limit beyond int") << "time" << 3.0e9;
    QTest::newRow("run event limit beyond int") << "count" << 4.0e9;
    QTest::newRow("digital shaper setting beyond int") << "fir" << 3.0e9;
    QTest::newRow("spill cycle beyond int") << "spill" << 3.5e9;
    QTest::newRow("RC rate above") << "rate" << 5.0e6;
    QTest::newRow("RC rate below") << "rate" << -1.0;
}

// Each block editor fed a held value its box cannot offer: shown as held and marked, nothing sent;
// another edit in the block sends the held value unclamped.
void tst_ConfigWidgets::heldValuesBeyondTheBoxes()
{
    QFETCH(QString, box);
    QFETCH(double, held);
    // Owns the editor under test. The raw pointers in shown and in the lambdas point into it, so
    // it must live to the end of the test.
    std::unique_ptr<QWidget> widget;
    QAbstractSpinBox *shown = nullptr;
    // Each branch fills these in for its own editor: an edit elsewhere in the block, and a reader
    // for the tested member in what was sent. The checks after the branches can then be the same
    // for all rows.
    std::function<void()> otherEdit;
    std::function<double(const QVariant &)> sentValue;
    std::unique_ptr<QSignalSpy> sent;
    if (box == QLatin1String("time") || box == QLatin1String("count")) {
        auto *w = new RunLogicWidget;
        widget.reset(w);
        sent = std::make_unique<QSignalSpy>(w, &RunLogicWidget::runLogicConfigChanged);
        RunLogicConfig config;
        // Both limits are switched on, so that switching off the one not under test is a real
        // change and sends the block.
        config.timeLimitEn = 1;
        config.countLimitEn = 1;
        (box == QLatin1String("time") ? config.timeLimit : config.countLimit) = quint32(held);
        w->setRunLogicConfig(config);
        shown = box == QLatin1String("time") ? w->timeLimitSpinBox() : w->countLimitSpinBox();
        otherEdit = [w, box] { (box == QLatin1String("time") ? w->countLimitCheckBox() : w->timeLimitCheckBox())->setChecked(false); };
        sentValue = [box](const QVariant &v) {
            const auto c = v.value<RunLogicConfig>();
            return double(box == QLatin1String("time") ? c.timeLimit : c.countLimit);
        };
    } else if (box == QLatin1String("fir")) {
        auto *w = new FirFilterWidget;
        widget.reset(w);
        sent = std::make_unique<QSignalSpy>(w, &FirFilterWidget::firFilterConfigChanged);
        FirFilterConfig config;
        config.auxValue = quint32(held);
        w->setFirFilterConfig(config);
        shown = w->valueSpinBox();
        otherEdit = [w] { w->enableCheckBox()->setChecked(true); };
        sentValue = [](const QVariant &v) { return double(v.value<FirFilterConfig>().auxValue); };
    } else if (box == QLatin1String("spill")) {
        auto *w = new SpillControlWidget;
        widget.reset(w);
        sent = std::make_unique<QSignalSpy>(w, &SpillControlWidget::spillCfgChanged);
        SpillConfig config;
        config.auxValue7 = quint32(held);
        w->setSpillCfg(config);
        shown = w->findChild<HeldValueSpinBox *>(QStringLiteral("spinBoxCycle"));
        otherEdit = [w] { w->findChild<QComboBox *>(QStringLiteral("comboBoxSource"))->setCurrentIndex(1); };
        sentValue = [](const QVariant &v) { return double(v.value<SpillConfig>().auxValue7); };
    } else {
        auto *w = new RcTrigControlWidget;
        widget.reset(w);
        sent = std::make_unique<QSignalSpy>(w, &RcTrigControlWidget::rcTrigCfgChanged);
        RcTrigConfig config;
        config.auxReal1 = held;
        w->setRcTrigCfg(config);
        shown = w->findChild<HeldValueDoubleSpinBox *>(QStringLiteral("spinBoxRateInSpill"));
        otherEdit = [w] { w->findChild<QComboBox *>(QStringLiteral("comboBoxMode"))->setCurrentIndex(1); };
        sentValue = [](const QVariant &v) { return v.value<RcTrigConfig>().auxReal1; };
    }
    // In the last two branches the box is looked up by object name, and findChild returns null
    // when no child has that name and type.
    QVERIFY(shown);
    QCOMPARE(sent->count(), 0);
    if (auto *spin = dynamic_cast<HeldValueSpinBox *>(shown)) {
        // Compared as a 64-bit integer, since 3000000000 does not fit the int that QSpinBox::value
        // returns.
        QCOMPARE(spin->heldValue(), qint64(held));
        // The suffix and the locale's group separators are removed, which leaves the bare digits
        // to compare whatever locale the test runs in.
        QCOMPARE(spin->text().remove(spin->suffix()).remove(QLocale().groupSeparator()), QString::number(qint64(held)));
        QVERIFY(spin->isHeldOutsideRange());
    } else {
        auto *rate = dynamic_cast<HeldValueDoubleSpinBox *>(shown);
        QVERIFY(rate);
        QCOMPARE(rate->heldValue(), held);
        // Unlike the integer box, this one can return the outside value from value() itself,
        // because a double has room for it.
        QCOMPARE(rate->value(), held);
        QVERIFY(rate->isHeldOutsideRange());
    }
    QVERIFY(HeldValueMark::isMarked(shown));
    QVERIFY(shown->toolTip().contains(QLatin1String("outside the range")));
    otherEdit();
    QCOMPARE(sent->count(), 1);
    // A clamped box would show up here: an integer row would come back as 2147483647 at most.
    QCOMPARE(sentValue(sent->last().at(0)), held);
}

// The tree's spin-box editor: a held value above its maximum is shown and never written back.
void tst_ConfigWidgets::delegateEditorShowsTheHeldValue()
{
    QStandardItemModel model(2, 1);
    for (int row = 0; row < 2; ++row) {
        // Row 0 holds 500, above the maximum of 100 set below; row 1 holds 20, within it.
        model.setData(model.index(row, 0), row == 0 ? 500 : 20, Qt::EditRole);
        model.setData(model.index(row, 0), 100, Qt::UserRole); // the editor's maximum
    }
    QTreeView view;
    CommonSpinBoxDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    // Persistent editors stay open side by side, so focus can move between them without opening or
    // closing an editor.
    view.openPersistentEditor(model.index(0, 0));
    view.openPersistentEditor(model.index(1, 0));
    view.show();
    // Focus can only be given once the window is really shown, and the steps below depend on it.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Created after the model has been filled, so it counts only what the editors write.
    QSignalSpy written(&model, &QStandardItemModel::dataChanged);
    auto *held = qobject_cast<HeldValueSpinBox *>(view.indexWidget(model.index(0, 0)));
    QVERIFY(held);
    QCOMPARE(held->text(), QStringLiteral("500"));
    QVERIFY(held->isHeldOutsideRange());
    // Focus through the held editor and away, and an edit of the other row: the 500 stays.
    held->setFocus();
    QTRY_VERIFY(held->hasFocus());
    auto *other = qobject_cast<QSpinBox *>(view.indexWidget(model.index(1, 0)));
    // Taking focus away is the moment at which an editor commonly commits its value, so this is
    // where a clamped 100 could replace the 500.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    other->setValue(30);
    QCOMPARE(model.index(0, 0).data(Qt::EditRole).toInt(), 500);
    QCOMPARE(model.index(1, 0).data(Qt::EditRole).toInt(), 30);
    // The single write is row 1 going from 20 to 30; the held editor has written nothing.
    QCOMPARE(written.count(), 1);
    QCOMPARE(held->text(), QStringLiteral("500"));
}

// Widgets need a full QApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(tst_ConfigWidgets)
#include "tst_ConfigWidgets.moc"
