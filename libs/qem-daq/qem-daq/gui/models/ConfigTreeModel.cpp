/*
 * Serves a tree of ConfigTreeItem nodes as a Qt item model and holds the configuration that the
 * nodes present. A configuration from outside enters through setConfig, which rebuilds, repaints
 * or does neither, and does not emit configChanged itself. Edits made by subclasses restart
 * commitTimer, whose timeout runs postCheckStateChange and sends the whole configuration out;
 * rebuildAndCommit takes the same last step at once.
 */
#include "ConfigTreeModel.h"

ConfigTreeModel::ConfigTreeModel(ConfigTreeItem *root, int columns, int commitIntervalMs, QObject *parent)
    : QAbstractItemModel(parent), commitTimer(new QTimer(this)), m_root(root), m_columns(columns)
{
    commitTimer->setSingleShot(true);
    commitTimer->setInterval(commitIntervalMs);
    // postCheckStateChange is virtual, so the timeout reaches a subclass's override.
    connect(commitTimer, &QTimer::timeout, this, &ConfigTreeModel::postCheckStateChange);
}

ConfigTreeModel::~ConfigTreeModel() = default;

ConfigTreeItem *ConfigTreeModel::itemOf(const QModelIndex &index) const
{
    // The cast relies on each index carrying a ConfigTreeItem pointer, as index() and parent()
    // create them. An invalid index stands for the invisible root.
    return index.isValid() ? static_cast<ConfigTreeItem *>(index.internalPointer()) : m_root.get();
}

QModelIndex ConfigTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= m_columns || (parent.isValid() && parent.model() != this))
        return QModelIndex();
    const ConfigTreeItem *parentItem = itemOf(parent);
    if (row < 0 || row >= parentItem->children.size())
        return QModelIndex();
    return createIndex(row, column, parentItem->children.at(row));
}

QModelIndex ConfigTreeModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    const ConfigTreeItem *parentItem = itemOf(index)->parent;
    // Children of the invisible root are the top-level rows, which have no parent index in Qt's
    // terms.
    if (!parentItem || parentItem == m_root.get())
        return QModelIndex();
    return createIndex(parentItem->row(), 0, const_cast<ConfigTreeItem *>(parentItem));
}

int ConfigTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, which matches parent() returning column 0 indexes.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return itemOf(parent)->children.size();
}

int ConfigTreeModel::columnCount(const QModelIndex &) const
{
    return m_columns;
}

Qt::ItemFlags ConfigTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index) | cellFlags(index);
    // Cleared after cellFlags() is merged in, so that a subclass cannot bring the enabled flag
    // back while editing is locked.
    if (!editable)
        result &= ~Qt::ItemIsEnabled;
    return result;
}

void ConfigTreeModel::setEditable(bool value)
{
    if (value == editable)
        return;
    editable = value;
    sendDataChanged({});
}

void ConfigTreeModel::sendDataChanged(const QVector<int> &roles, const QModelIndex &parent)
{
    const int rows = rowCount(parent);
    if (rows <= 0)
        return;
    // One dataChanged can only span rows of a single parent, hence the recursion for the levels
    // below.
    emit dataChanged(index(0, 0, parent), index(rows - 1, m_columns - 1, parent), roles);
    for (int row = 0; row < rows; ++row)
        sendDataChanged(roles, index(row, 0, parent));
}

void ConfigTreeModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // Both checks compare the new configuration with the held one, so they must run before the
    // assignment. The assignment in turn precedes doReset(), which builds from config.
    const bool rebuild = needsRebuild(newConfig);
    const bool changed = !rebuild && shownValuesChanged(newConfig);
    config = newConfig;
    if (rebuild)
        doReset();
    else if (changed)
        sendDataChanged({});
}

void ConfigTreeModel::rebuildAndCommit()
{
    doReset();
    postCheckStateChange();
}

void ConfigTreeModel::postCheckStateChange()
{
    sendDataChanged({Qt::CheckStateRole});
    emit configChanged(config);
}

QVariant ConfigTreeModel::counterText(const std::optional<quint32> &current, const std::optional<quint32> &base)
{
    if (!current)
        return QVariant();
    // The unsigned difference stays right when the counter wraps past its 32-bit end: current 5
    // with base 4294967290 gives 11.
    return QStringLiteral("%L1").arg(quint32(*current - base.value_or(0)));
}

QVariant ConfigTreeModel::counterToolTip(const std::optional<quint32> &current, const std::optional<quint32> &base)
{
    if (!current)
        return QVariant();
    QString text = QStringLiteral("%L1").arg(*current);
    if (base)
        text += QStringLiteral(" - %L1").arg(*base);
    return text;
}

bool ConfigTreeModel::resizeFlags(QVector<bool> *flags, int n, bool fill)
{
    if (flags->size() == n)
        return false;
    const int old = flags->size();
    flags->resize(n);
    // Only elements added by growth are filled; existing flags keep their values. Growing {false,
    // true} to 4 with fill true gives {false, true, true, true}, and shrinking just drops the
    // tail.
    for (int i = old; i < n; ++i)
        (*flags)[i] = fill;
    return true;
}
