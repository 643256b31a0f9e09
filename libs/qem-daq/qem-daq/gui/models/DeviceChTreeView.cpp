/*
 * Keeps which boards are open, listed and already seen connected in its own sets, and applyLayout
 * writes that picture into the QTreeView. The sets are keyed by board, not by row, so they outlive
 * model resets, after which applyLayout runs again. The operator's expanding and collapsing, the
 * first connected status of a board and the stored settings all feed m_expanded. Column fitting
 * runs apart from this through a timer, and leaves the widths alone once a stored header has been
 * restored.
 */
#include "DeviceChTreeView.h"

#include <qem-daq/gui/common/widthForAllColumns.h>

#include "DeviceChModel.h"

#include <QHeaderView>
#include <QSettings>

DeviceChTreeView::DeviceChTreeView(QWidget *parent) : QTreeView(parent)
{
    setUniformRowHeights(true);
    // Boards connecting together each commit a configuration: one fit follows them all.
    m_fitTimer.setSingleShot(true);
    // A zero interval fires once the event loop gets its turn. Each start before that restarts the
    // same timer, so ten resets in a row give one fit.
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, &DeviceChTreeView::fitColumns);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // Without the m_applying test, applyLayout closing every board when channels are switched
        // off would erase the operator's choices from m_expanded.
        if (m_model && !m_applying)
            m_expanded.insert(m_model->deviceIndexOf(index));
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (m_model && !m_applying)
            m_expanded.remove(m_model->deviceIndexOf(index));
    });
    applyLayout();
}

DeviceChTreeView::~DeviceChTreeView() = default;

void DeviceChTreeView::setTreeModel(DeviceChModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (model) {
        // Connected after setModel, so the view's own reset slot runs first and clears its
        // expanded and hidden rows. This then puts them back from the sets.
        connect(model, &QAbstractItemModel::modelReset, this, &DeviceChTreeView::applyLayout);
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_fitTimer.start(); });
    }
    applyLayout();
    fitColumns();
}

void DeviceChTreeView::fitColumns()
{
    // Column widths the operator set (restored from the settings) are kept.
    if (!m_headerRestored && m_model)
        for (int column = 0; column < m_model->columnCount(); ++column)
            resizeColumnToContents(column);
    // The layout gives the tree room for every column (the state column included).
    setMinimumWidth(widthForAllColumns(this, header()));
}

void DeviceChTreeView::setseparateChEn(bool enabled)
{
    if (enabled == m_separateChEn)
        return;
    m_separateChEn = enabled;
    applyLayout();
}

void DeviceChTreeView::setDeviceList(const DeviceIndexEnabledMap &list)
{
    // m_haveDeviceList tells an empty list from none received: an empty list hides every board,
    // while without a list all of them show. The first list is therefore taken even when it is
    // empty.
    if (m_haveDeviceList && list == m_deviceList)
        return;
    m_deviceList = list;
    m_haveDeviceList = true;
    applyLayout();
}

void DeviceChTreeView::deviceStatusUpdated(const ModularDeviceStatus &status)
{
    // A board is opened on its own once. If the operator closes it afterwards, further statuses or
    // a reconnect leave it closed.
    if (!m_model || !status.connected || m_seenConnected.contains(status.index))
        return;
    m_seenConnected.insert(status.index);
    m_expanded.insert(status.index);
    applyLayout();
}

void DeviceChTreeView::applyLayout()
{
    setRootIsDecorated(m_separateChEn);
    setItemsExpandable(m_separateChEn);
    if (!m_model)
        return;
    m_applying = true;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex board = m_model->index(row, 0);
        const DeviceIndex index = m_model->deviceIndexOf(board);
        setRowHidden(row, QModelIndex(), m_haveDeviceList && !m_deviceList.contains(index));
        // m_expanded is read but not changed here, so switching the channels off and on again
        // reopens the same boards.
        setExpanded(board, m_separateChEn && m_expanded.contains(index));
    }
    m_applying = false;
}

void DeviceChTreeView::saveAppGuiSettings(QSettings &settings) const
{
    settings.setValue(QStringLiteral("DeviceChTreeView/header"), header()->saveState());
    QStringList expanded;
    for (const DeviceIndex &index : m_expanded)
        expanded << QStringLiteral("%1:%2").arg(index.deviceId).arg(index.serial);
    // A QSet has no fixed order; sorting makes the same set store the same list.
    expanded.sort();
    settings.setValue(QStringLiteral("DeviceChTreeView/expanded"), expanded);
}

void DeviceChTreeView::loadAppGuiSettings(const QSettings &settings)
{
    const QByteArray state = settings.value(QStringLiteral("DeviceChTreeView/header")).toByteArray();
    // When restoreState rejects the bytes it returns false, and the columns go on being fitted to
    // their contents.
    if (!state.isEmpty())
        m_headerRestored = header()->restoreState(state);
    m_expanded.clear();
    const QStringList expanded = settings.value(QStringLiteral("DeviceChTreeView/expanded")).toStringList();
    for (const QString &text : expanded) {
        const QStringList parts = text.split(QLatin1Char(':'));
        bool kindOk = false;
        bool serialOk = false;
        const uint kind = parts.value(0).toUInt(&kindOk);
        const quint64 serial = parts.value(1).toULongLong(&serialOk);
        // "3:17" gives kind 3 and serial 17. Entries such as "3", "300:17" or "3:x" are skipped,
        // and the rest of the list still loads.
        if (parts.size() == 2 && kindOk && serialOk && kind <= 0xFF)
            m_expanded.insert(DeviceIndex(DeviceId(kind), serial));
    }
    applyLayout();
}
