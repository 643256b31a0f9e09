/*
 * Shows the discovered boards in a table over a DiscoverModel, with a line of totals beneath it.
 * Discovery data and the device list come in through slots that hand them to the model, whose
 * reset and dataChanged signals recompute the totals. A changed list leaves through
 * deviceListChanged, either relayed from the model's signal of the same name or emitted by
 * setAllEnabled once it has stored the new list.
 */
#include "DiscoverDialog.h"

#include <qem-daq/gui/models/DiscoverModel.h>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

DiscoverDialog::DiscoverDialog(QWidget *parent)
    : QDialog(parent), m_model(new DiscoverModel(this)), m_view(new QTableView(this)), m_summary(new QLabel(this)),
      m_enableAll(new QPushButton(tr("Enable all"), this)), m_disableAll(new QPushButton(tr("Disable all"), this))
{
    setObjectName(QStringLiteral("DiscoverDialog"));
    setWindowTitle(tr("Discovered devices"));
    resize(720, 320);

    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected. Hiding keeps the dialog and its
    // model, which go on taking updates until it is shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    connect(m_enableAll, &QPushButton::clicked, this, [this] { setAllEnabled(true); });
    connect(m_disableAll, &QPushButton::clicked, this, [this] { setAllEnabled(false); });

    auto *row = new QHBoxLayout;
    row->addWidget(m_summary, 1);
    row->addWidget(m_enableAll);
    row->addWidget(m_disableAll);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(row);
    layout->addWidget(buttons);

    connect(m_model, &DiscoverModel::deviceListChanged, this, &DiscoverDialog::deviceListChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DiscoverDialog::updateSummary);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DiscoverDialog::updateSummary);
    // The connections above only react to later changes, so the label gets its first text here.
    updateSummary();
}

DiscoverDialog::~DiscoverDialog() = default;

void DiscoverDialog::setEditable(bool editable)
{
    m_model->setEditable(editable);
    m_enableAll->setEnabled(editable);
    m_disableAll->setEnabled(editable);
}

bool DiscoverDialog::isEditable() const
{
    return m_model->isEditable();
}

bool DiscoverDialog::setDeviceEnabled(const DeviceIndex &index, bool enabled)
{
    return m_model->setDeviceEnabled(index, enabled);
}

void DiscoverDialog::setAllEnabled(bool enabled)
{
    // Disabled buttons stop the operator, but this method is public, so a direct call has to be
    // checked as well.
    if (!isEditable())
        return;
    // Starts from a copy so that entries without a row in the table keep their state. A row
    // without an entry gains one: with A enabled in the list and rows A and B, disabling all gives
    // A and B, both disabled.
    DeviceIndexEnabledMap list = m_model->deviceList();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const DeviceIndex index = m_model->deviceIndexAt(row);
        list[index] = DeviceIndexEnabled(index, enabled);
    }
    if (list == m_model->deviceList())
        return;
    // One list for the whole change, so the configuration commits once.
    m_model->setDeviceList(list);
    emit deviceListChanged(list);
}

void DiscoverDialog::lldpCacheUpdated(const LldpInfoCache &cache)
{
    m_model->setLldpCache(cache);
}

void DiscoverDialog::setDeviceList(const DeviceIndexEnabledMap &list)
{
    m_model->setDeviceList(list);
}

void DiscoverDialog::updateSummary()
{
    int enabled = 0;
    int online = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const DeviceIndex index = m_model->deviceIndexAt(row);
        // value() looks a board up without inserting it, so counting leaves the list as it is.
        // With three rows, two of them in the LLDP cache and one enabled, the text reads "3
        // devices, 2 online, 1 enabled".
        enabled += m_model->deviceList().value(index).enabled ? 1 : 0;
        online += m_model->lldpCache().contains(index) ? 1 : 0;
    }
    m_summary->setText(tr("%1 devices, %2 online, %3 enabled").arg(m_model->rowCount()).arg(online).arg(enabled));
}
