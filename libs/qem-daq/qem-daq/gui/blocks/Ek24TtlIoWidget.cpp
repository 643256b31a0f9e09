/*
 * Keeps one list of TTL words per board and shows the lists as a flat table, boards in map key
 * order and channels ascending within a board. Received configurations and reported word counts go
 * into two maps, and rebuild() derives the whole table from them. An edit in a cell goes through
 * editWord(), which updates the stored list, rebuilds the table and then emits the board's
 * complete list. rowOf() must walk the boards in the same order as rebuild(), or its row numbers
 * no longer match the table.
 */
#include "Ek24TtlIoWidget.h"

#include <qem-daq/gui/common/ControlPermissions.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/showHexadecimal.h>

#include <lib-common/Globals.h>
#include <lib-common/RecursiveWidgetSignalBlocker.h>

#include <QComboBox>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { BoardColumn, ChannelColumn, SourceColumn, WordColumn, ColumnCount };

} // namespace

Ek24TtlIoWidget::Ek24TtlIoWidget(QWidget *parent)
    : QWidget(parent), m_nameOf([](int n) { return QStringLiteral("Input #%1").arg(n); }), m_table(new QTableWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    m_table->setColumnCount(ColumnCount);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Board"), QStringLiteral("Ch"), QStringLiteral("Source"),
                                        QStringLiteral("Word")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EditorWheelGuard::guardAll(this);
}

Ek24TtlIoWidget::~Ek24TtlIoWidget() = default;

void Ek24TtlIoWidget::setTrigInputNameMap(const std::function<QString(int)> &nameOf)
{
    // An empty function is ignored, because rebuild() calls m_nameOf for the combo entries and
    // calling an empty std::function throws.
    if (!nameOf)
        return;
    m_nameOf = nameOf;
    rebuild();
}

int Ek24TtlIoWidget::channelCount(const DeviceIndex &index) const
{
    // The longer of the two wins, so neither configured words nor reported channels are hidden: 4
    // configured words and a reported count of 8 give 8 rows, the last 4 showing 0.
    return qMax(m_configs.value(index).size(), m_wordCounts.value(index, 0));
}

int Ek24TtlIoWidget::rowOf(const DeviceIndex &index, int channel) const
{
    int row = 0;
    for (auto it = m_configs.cbegin(); it != m_configs.cend(); ++it) {
        const int channels = channelCount(it.key());
        if (it.key() == index)
            return channel >= 0 && channel < channels ? row + channel : -1;
        row += channels;
    }
    return -1;
}

void Ek24TtlIoWidget::setEk24TtlIoConfig(const DeviceIndex &index, const Ek24TtlIoConfig &config)
{
    const auto it = m_configs.constFind(index);
    if (it != m_configs.constEnd() && *it == config)
        return;
    m_configs.insert(index, config);
    rebuild();
}

void Ek24TtlIoWidget::setEk24TtlIoBuildParams(const DeviceIndex &index, const Ek24TtlIoBuildParams &bp)
{
    // The default of -1 lets a first report of 0 words count as a change. A count that arrives
    // before the board's configuration is stored but adds no rows until that configuration comes.
    if (m_wordCounts.value(index, -1) == int(bp.nch))
        return;
    m_wordCounts.insert(index, bp.nch);
    if (m_configs.contains(index))
        rebuild();
}

void Ek24TtlIoWidget::onFsmStateChange(const FsmState &state)
{
    m_editable = controlPermissionsFor(state, false, Globals::instance().editAnyState).edit;
    for (QWidget *cell : m_table->findChildren<QComboBox *>())
        cell->setEnabled(m_editable);
    for (QWidget *cell : m_table->findChildren<QSpinBox *>())
        cell->setEnabled(m_editable);
}

void Ek24TtlIoWidget::editWord(const DeviceIndex &index, int channel, quint16 word)
{
    if (!m_configs.contains(index) || channel < 0 || channel >= channelCount(index))
        return;
    Ek24TtlIoConfig config = m_configs.value(index);
    if (channel < config.size() && config.at(channel).value == word)
        return;
    // A channel shown because of the reported count may lie beyond the configured list. With 2
    // words stored, an edit of channel 4 appends zero words until the list has 5 entries.
    while (config.size() <= channel)
        config.append(reg_ek24_ttl_io_t{0});
    config[channel].value = word;
    m_configs.insert(index, config);
    rebuild();
    emit ek24TtlIoConfigChanged(index, config);
}

void Ek24TtlIoWidget::rebuild()
{
    const RecursiveWidgetSignalBlocker blocker(this);
    m_table->clearContents();
    int rows = 0;
    for (auto it = m_configs.cbegin(); it != m_configs.cend(); ++it)
        rows += channelCount(it.key());
    m_table->setRowCount(rows);
    int row = 0;
    for (auto it = m_configs.cbegin(); it != m_configs.cend(); ++it) {
        const DeviceIndex index = it.key();
        for (int ch = 0; ch < channelCount(index); ++ch, ++row) {
            const quint16 word = ch < it->size() ? it->at(ch).value : 0;
            m_table->setItem(row, BoardColumn, new QTableWidgetItem(index.getSerialStr()));
            m_table->setItem(row, ChannelColumn, new QTableWidgetItem(QString::number(ch)));

            auto *source = new QComboBox;
            for (int n = 0; n < sourceCount; ++n)
                source->addItem(m_nameOf(n), n);
            // A low byte without a matching entry, such as 35 with 32 sources, makes findData()
            // return -1 and leaves the combo box blank; the word itself stays as configured.
            source->setCurrentIndex(source->findData(int(word & sourceMask)));
            source->setEnabled(m_editable);
            m_table->setCellWidget(row, SourceColumn, source);

            auto *value = new HeldValueSpinBox;
            value->setRange(0, 0xFFFF);
            showHexadecimal(value);
            value->setValue(word);
            value->setEnabled(m_editable);
            m_table->setCellWidget(row, WordColumn, value);
            // The constructor's guardAll() ran before these cells existed, so new editors are
            // guarded here one by one.
            EditorWheelGuard::guard(source);
            EditorWheelGuard::guard(value);

            connect(source, qOverload<int>(&QComboBox::activated), this, [this, index, ch, source](int item) {
                const quint16 current = ch < m_configs.value(index).size() ? m_configs.value(index).at(ch).value : 0;
                // The high byte is taken from the stored word, so choosing source 7 for 0x0105
                // gives 0x0107.
                editWord(index, ch, quint16((current & ~sourceMask) | (source->itemData(item).toUInt() & sourceMask)));
            });
            connect(value, &QSpinBox::editingFinished, this, [this, index, ch, value] {
                editWord(index, ch, quint16(value->value()));
            });
        }
    }
}
