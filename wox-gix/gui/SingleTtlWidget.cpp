/*
 * Fills one connector's selector with an item per TTL input and output and stores in each item the
 * register word that chooses it. The same word is the key for the way back: setRegConfig shows a
 * configuration by finding the item whose data equals it. The texts and the tool tip only serve
 * the reader.
 */
#include "SingleTtlWidget.h"

#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QStringList>

SingleTtlWidget::SingleTtlWidget(int n, QWidget *parent)
    : QWidget(parent), m_n(n), m_label(new QLabel(this)), m_selector(new QComboBox(this))
{
    // The number shown counts from one: n = 0 reads "LEMO #1".
    m_label->setText(QStringLiteral("LEMO #%1").arg(n + 1));
    m_label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_selector->setSizePolicy(QSizePolicy::Fixed, m_selector->sizePolicy().verticalPolicy());

    QStringList tip{QStringLiteral("Inputs:")};
    for (GixTtlInput input : GixTtlIoControlConfig::getInputs()) {
        reg_gix_ttl_io_t word;
        word.setInput(input);
        // The data is word.value as an int. setRegConfig converts its argument in the same way,
        // and the two conversions must stay alike for the lookup to match.
        m_selector->addItem(QStringLiteral("In: ") + GixTtlIoControlConfig::getName(input), int(word.value));
        tip << QStringLiteral("%1 - %2").arg(GixTtlIoControlConfig::getName(input), GixTtlIoControlConfig::getPrettyName(input));
    }
    // The separator takes up an index of its own: with 3 inputs (0 to 2) it gets index 3 and the
    // first output index 4. Find items by their data, not by counting.
    m_selector->insertSeparator(m_selector->count());
    tip << QString() << QStringLiteral("Outputs:");
    for (GixTtlOutput output : GixTtlIoControlConfig::getOutputs()) {
        reg_gix_ttl_io_t word;
        word.setOutput(output);
        m_selector->addItem(QStringLiteral("Out: ") + GixTtlIoControlConfig::getName(output), int(word.value));
        tip << QStringLiteral("%1 - %2").arg(GixTtlIoControlConfig::getName(output), GixTtlIoControlConfig::getPrettyName(output));
    }
    m_selector->setToolTip(tip.join(QLatin1Char('\n')));
    // The row itself takes no place in the editor: only its label and selector do.
    hide();
    EditorWheelGuard::guardAll(this);
}

// The editor places label and selector in its own grid, which makes them its children: they go
// with the row all the same.
SingleTtlWidget::~SingleTtlWidget()
{
    // Deleting a QObject takes it out of its current parent's child list, so that parent does not
    // delete it a second time.
    delete m_label;
    delete m_selector;
}

void SingleTtlWidget::setRegConfig(const reg_gix_ttl_io_t &word)
{
    // findData gives -1 when no item matches.
    const int item = m_selector->findData(int(word.value), Qt::UserRole, Qt::MatchExactly);
    if (item >= 0) {
        m_selector->setCurrentIndex(item);
        return;
    }
    // Connector 2 with the word 42 is logged as "LEMO #3" and 0x002a: at least four hex digits,
    // filled with zeros.
    qInfo().noquote() << QStringLiteral("LEMO #%1: no item carries the word 0x%2; the items:")
                             .arg(m_n + 1)
                             .arg(word.value, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < m_selector->count(); ++i)
        qInfo().noquote() << QStringLiteral("%1 %2 %3").arg(i).arg(m_selector->itemText(i), m_selector->itemData(i).toString());
}
