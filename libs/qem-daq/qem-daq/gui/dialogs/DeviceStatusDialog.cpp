#include "DeviceStatusDialog.h"

#include <lib-common/ValueJson.h>

#include <QDialogButtonBox>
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
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(QLatin1Char('/'));
}

void collectExpanded(const QTreeWidgetItem *item, QSet<QString> *paths)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *child = item->child(i);
        if (child->isExpanded())
            paths->insert(itemPath(child));
        collectExpanded(child, paths);
    }
}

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

} // namespace

DeviceStatusDialog::DeviceStatusDialog(QWidget *parent)
    : QDialog(parent), m_title(new QLabel(this)), m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("DeviceStatusDialog"));
    setWindowTitle(tr("Device status"));
    resize(520, 600);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({tr("Field"), tr("Value")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    refresh();
}

DeviceStatusDialog::~DeviceStatusDialog() = default;

void DeviceStatusDialog::setIndex(const DeviceIndex &index)
{
    if (index == m_index)
        return;
    m_index = index;
    refresh();
}

void DeviceStatusDialog::setStatus(const ModularDeviceStatus &status)
{
    if (!status.index.isValid())
        return;
    m_statuses.insert(status.index, status);
    if (status.index == m_index)
        refresh();
}

void DeviceStatusDialog::removeDevice(const DeviceIndex &index)
{
    if (m_statuses.remove(index) && index == m_index)
        refresh();
}

void DeviceStatusDialog::refresh()
{
    // A refresh keeps what the operator opened, selected and scrolled to.
    QSet<QString> expanded;
    collectExpanded(m_tree->invisibleRootItem(), &expanded);
    const QString current = m_tree->currentItem() ? itemPath(m_tree->currentItem()) : QString();
    const int scroll = m_tree->verticalScrollBar()->value();
    const bool sameBoard = m_shownIndex == m_index;
    m_shownIndex = m_index;
    m_tree->clear();
    if (!m_index.isValid()) {
        m_title->setText(tr("No device selected"));
        return;
    }
    const auto found = m_statuses.constFind(m_index);
    if (found == m_statuses.cend()) {
        m_title->setText(tr("Device %1: no status yet").arg(m_index.toString()));
        return;
    }
    m_title->setText(tr("Device %1: %2").arg(m_index.toString(), found->connected ? tr("connected") : tr("disconnected")));
    const QJsonObject object = qem::json::toJson(*found).toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        addJson(m_tree->invisibleRootItem(), it.key(), it.value());
    if (!sameBoard)
        return;
    restoreExpanded(m_tree->invisibleRootItem(), expanded, current, m_tree);
    m_tree->verticalScrollBar()->setValue(scroll);
}

void DeviceStatusDialog::addJson(QTreeWidgetItem *parent, const QString &name, const QJsonValue &value)
{
    // A block the board does not have (another family's, or not read) is not shown, nor one
    // without content.
    if (value.isNull() || value.isUndefined() || (value.isObject() && value.toObject().isEmpty())
        || (value.isArray() && value.toArray().isEmpty()))
        return;
    auto *item = new QTreeWidgetItem(parent, {name});
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            addJson(item, it.key(), it.value());
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        item->setText(1, tr("%n entries", nullptr, array.size()));
        for (int i = 0; i < array.size(); ++i)
            addJson(item, QString::number(i), array.at(i));
    } else if (value.isBool()) {
        item->setText(1, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (value.isDouble()) {
        item->setText(1, QString::number(value.toDouble()));
    } else {
        item->setText(1, value.toString());
    }
}
