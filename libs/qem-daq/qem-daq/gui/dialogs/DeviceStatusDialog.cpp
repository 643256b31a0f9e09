/*
 * Keeps the last status of each device in a map and shows one of them as a tree built from its
 * JSON form. The slots change the map or the picked index and call refresh() when the device shown
 * is affected. refresh() rebuilds the whole tree through the recursive addJson() and, if the
 * device is still the same, restores the view state by item path. The combo box is filled in the
 * map's key order, so a row number and a position in keys() stand for the same device.
 */
#include "DeviceStatusDialog.h"

#include <lib-common/ValueJson.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// "parent/child/..." of an item: the same for the same field across refreshes.
QString itemPath(const QTreeWidgetItem *item)
{
    // Uses column 0 only, as the values in column 1 change between refreshes. An item "b" under a
    // top-level "a" gives "a/b".
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('/'));
}

// Records the descendants but not the item itself, so the walk can start at the invisible root. It
// also enters collapsed branches, which keeps a branch that is open inside a closed one.
void collectExpanded(const QTreeWidgetItem *item, QSet<QString> *paths)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *child = item->child(i);
        if (child->isExpanded())
            paths->insert(itemPath(child));
        collectExpanded(child, paths);
    }
}

// Walks the new tree the way collectExpanded() walked the old one; remembered paths that no longer
// exist are simply not met.
void restoreExpanded(QTreeWidgetItem *item, const QSet<QString> &paths, const QString &current, QTreeWidget *tree)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        const QString path = itemPath(child);
        if (paths.contains(path))
            child->setExpanded(true);
        if (path == current)
            tree->setCurrentItem(child);
        restoreExpanded(child, paths, current, tree);
    }
}

// A number is zero; 64-bit ones are written as text.
bool isZero(const QJsonValue &value)
{
    // The text must be exactly "0"; an empty text is not a zero and is filtered separately in
    // addJson().
    return (value.isDouble() && value.toDouble() == 0) || (value.isString() && value.toString() == QLatin1String("0"));
}

// Blocks whose numbers are readings: a zero there is a reading the board does not make.
bool zeroIsUnread(const QString &block)
{
    // Asked for the top-level names only; addJson() hands the answer down to everything below.
    return block == QLatin1String("sensors");
}

} // namespace

DeviceStatusDialog::DeviceStatusDialog(QWidget *parent)
    : QDialog(parent), m_title(new QLabel(this)), m_tree(new QTreeWidget(this)), m_devices(new QComboBox(this))
{
    setObjectName(QStringLiteral("DeviceStatusDialog"));
    setWindowTitle(tr("Device status"));
    resize(520, 600);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Field"), tr("Value")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted for the operator's choice only, not for setCurrentIndex() in code, so a
    // refresh cannot trigger another pick.
    connect(m_devices, qOverload<int>(&QComboBox::activated), this, [this](int item) {
        // The list holds the boards in the order of the statuses kept.
        setIndex(m_statuses.keys().value(item));
    });
    auto *choice = new QFormLayout;
    choice->addRow(tr("Device:"), m_devices);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(choice);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    refresh();
}

DeviceStatusDialog::~DeviceStatusDialog() = default;

void DeviceStatusDialog::setIndex(const DeviceIndex &index)
{
    // Nothing to rebuild, as setStatus() and removeDevice() already keep the tree of the shown
    // device up to date.
    if (index == m_index)
        return;
    m_index = index;
    refresh();
}

void DeviceStatusDialog::setStatus(const ModularDeviceStatus &status)
{
    // An invalid index stands for "none picked" here, so it cannot serve as a key.
    if (!status.index.isValid())
        return;
    const bool known = m_statuses.contains(status.index);
    const DeviceIndex shownBefore = shownIndex();
    m_statuses.insert(status.index, status);
    if (!known)
        updateDeviceBox();
    // With no device picked, a new one whose key sorts before the others becomes the one shown and
    // the tree follows. A status of a device not shown only updates the map.
    if (status.index == shownIndex() || shownBefore != shownIndex())
        refresh();
}

void DeviceStatusDialog::removeDevice(const DeviceIndex &index)
{
    // Read before the removal, which may take away the first key and so change what shownIndex()
    // returns.
    const DeviceIndex shownBefore = shownIndex();
    if (!m_statuses.remove(index))
        return;
    updateDeviceBox();
    // A picked device stays picked and the title then says it has no status yet. If none was
    // picked, the next first device is shown.
    if (index == shownBefore)
        refresh();
}

DeviceIndex DeviceStatusDialog::shownIndex() const
{
    // The picked index is returned even when no status is stored for it, and with an empty map the
    // result is the invalid index.
    if (m_index.isValid() || m_statuses.isEmpty())
        return m_index;
    return m_statuses.firstKey();
}

void DeviceStatusDialog::updateDeviceBox()
{
    const QSignalBlocker blocker(m_devices);
    m_devices->clear();
    for (auto it = m_statuses.cbegin(); it != m_statuses.cend(); ++it)
        m_devices->addItem(it.key().toString());
    // indexOf() gives -1 for a picked device without a status, which leaves the box without a
    // selection.
    m_devices->setCurrentIndex(int(m_statuses.keys().indexOf(shownIndex())));
}

void DeviceStatusDialog::refresh()
{
    // A refresh keeps what the operator opened, selected and scrolled to.
    QSet<QString> expanded;
    // The view state is read before clear() below deletes the items it comes from.
    collectExpanded(m_tree->invisibleRootItem(), &expanded);
    const QString current = m_tree->currentItem() ? itemPath(m_tree->currentItem()) : QString();
    const int scroll = m_tree->verticalScrollBar()->value();
    const DeviceIndex index = shownIndex();
    // Different devices can have the same paths, so the state is carried over only when the device
    // has not changed.
    const bool sameBoard = m_shownIndex == index;
    m_shownIndex = index;
    m_tree->clear();
    {
        const QSignalBlocker blocker(m_devices);
        // setIndex() changes the device without rebuilding the box, so its row is brought in line
        // here.
        m_devices->setCurrentIndex(int(m_statuses.keys().indexOf(index)));
    }
    if (!index.isValid()) {
        m_title->setText(tr("No device selected"));
        return;
    }
    const auto found = m_statuses.constFind(index);
    if (found == m_statuses.cend()) {
        m_title->setText(tr("Device %1: no status yet").arg(index.toString()));
        return;
    }
    m_title->setText(tr("Device %1: %2").arg(index.toString(), found->connected ? tr("connected") : tr("disconnected")));
    const QJsonObject object = qem::json::toJson(*found).toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        addJson(m_tree->invisibleRootItem(), it.key(), it.value(), zeroIsUnread(it.key()));
    // Another device starts with its branches collapsed and no current item.
    if (!sameBoard)
        return;
    // Restoring the current item must not open the branches the operator closed around it.
    const bool autoScroll = m_tree->hasAutoScroll();
    m_tree->setAutoScroll(false);
    restoreExpanded(m_tree->invisibleRootItem(), expanded, current, m_tree);
    m_tree->setAutoScroll(autoScroll);
    // Comes after the expansion, because the range of the bar depends on the open branches.
    m_tree->verticalScrollBar()->setValue(scroll);
}

void DeviceStatusDialog::addJson(QTreeWidgetItem *parent, const QString &name, const QJsonValue &value,
                                 bool zeroIsUnread)
{
    // A block the board does not have (another family's, or not read) is not shown, nor one
    // without content, nor a text the board leaves empty or a reading it does not make.
    if (value.isNull() || value.isUndefined() || (value.isObject() && value.toObject().isEmpty())
        || (value.isArray() && value.toArray().isEmpty()) || (value.isString() && value.toString().isEmpty())
        || (zeroIsUnread && isZero(value)))
        return;
    // Created before its children, which need it as their parent. If all of them are filtered out
    // it is deleted at the end, which also detaches it, so an enclosing branch can turn out empty
    // in the same way.
    auto *item = new QTreeWidgetItem(parent, {name});
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            addJson(item, it.key(), it.value(), zeroIsUnread);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            addJson(item, QString::number(i), array.at(i), zeroIsUnread);
        // Counts the entries shown, not those in the array: [5, 0, 7] with zeroIsUnread gives rows
        // "0" and "2" and a count of 2. The rows keep their array positions as names.
        item->setText(1, tr("%n entries", nullptr, item->childCount()));
    } else if (value.isBool()) {
        item->setText(1, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (value.isDouble()) {
        item->setText(1, QString::number(value.toDouble()));
    } else {
        // What remains is text, including the 64-bit numbers that are written as text.
        item->setText(1, value.toString());
    }
    // A branch left without anything the board reports goes as well.
    if ((value.isObject() || value.isArray()) && item->childCount() == 0)
        delete item;
}
