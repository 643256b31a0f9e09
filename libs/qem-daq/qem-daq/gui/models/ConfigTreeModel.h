#pragma once
// Base of the tree models that edit the boards' settings in their own copy of the application
// configuration: the item tree behind index/parent/rowCount, a new configuration taken with a
// rebuilt tree or a repaint as the model's rules decide, the single-shot commit timer that hands
// the whole configuration on with configChanged once a burst of edits is over, the editable flag
// (false: no cell is enabled and no edit is taken), change announcements per parent over the
// whole tree, and the counter texts (current value minus the base of the last reset).

#include "ConfigTreeItem.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>

#include <QAbstractItemModel>
#include <QMap>
#include <QTimer>

#include <memory>
#include <optional>

class ConfigTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Takes the invisible root; columns for every parent; commitIntervalMs of quiet end a burst.
    ConfigTreeModel(ConfigTreeItem *root, int columns, int commitIntervalMs, QObject *parent = nullptr);
    ~ConfigTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // The base flags, plus cellFlags(); without ItemIsEnabled anywhere while not editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const BaseDeviceAppConfig &getConfig() const { return config; }
    int commitDelay() const { return commitTimer->interval(); }
    void setCommitDelay(int ms) { commitTimer->setInterval(ms); }

    bool isEditable() const { return editable; }
    // A new value announces the whole tree (per parent, nothing on an empty tree), so the view
    // repaints and persistent editors follow.
    void setEditable(bool value);

    // dataChanged over every row of parent, then recursively below each of them; an invalid parent
    // covers the whole tree.
    void sendDataChanged(const QVector<int> &roles, const QModelIndex &parent = QModelIndex());

    // "%L1" of (current - base) as an unsigned 32-bit difference (base 0 when there is none); no
    // value without a current counter. The tooltip: "%L1" of the current value, then " - %L2" of
    // the base when there is one.
    static QVariant counterText(const std::optional<quint32> &current, const std::optional<quint32> &base);
    static QVariant counterToolTip(const std::optional<quint32> &current, const std::optional<quint32> &base);

    BaseDeviceAppConfig config;
    QTimer *commitTimer;

public slots:
    // An equal configuration does nothing; otherwise it is held, and the tree is rebuilt when
    // needsRebuild says so, else repainted when shownValuesChanged says so. The key is not used.
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    // Announces the check states anew and commits the configuration.
    virtual void postCheckStateChange();

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

protected:
    // The model's own flags of a cell (checkable, editable, enabled).
    virtual Qt::ItemFlags cellFlags(const QModelIndex &index) const = 0;
    // Whether next needs other rows than config; whether, with the same rows, it shows otherwise.
    virtual bool needsRebuild(const BaseDeviceAppConfig &next) const = 0;
    virtual bool shownValuesChanged(const BaseDeviceAppConfig &next) const = 0;
    // Builds the tree anew from config.
    virtual void doReset() = 0;
    // After build parameters resized a board's settings: the tree anew and the configuration handed
    // on at once, without waiting for the timer.
    void rebuildAndCommit();

    ConfigTreeItem *itemOf(const QModelIndex &index) const;
    ConfigTreeItem *root() const { return m_root.get(); }
    // Brings flags to n elements (new ones fill); true when the size changed.
    static bool resizeFlags(QVector<bool> *flags, int n, bool fill);
    // Stores a build-parameter record; false when the map holds an equal one for the board.
    template <class Params>
    static bool storeParams(QMap<DeviceIndex, Params> *map, const DeviceIndex &index, const Params &params)
    {
        const auto it = map->constFind(index);
        if (it != map->constEnd() && *it == params)
            return false;
        map->insert(index, params);
        return true;
    }
    // Calls set for the cell in index's column of every row below index's row; true when every
    // call was (and without rows below).
    template <class Set>
    bool setChildCells(const QModelIndex &index, Set set)
    {
        bool all = true;
        const QModelIndex first = index.sibling(index.row(), 0);
        for (int row = 0; row < rowCount(first); ++row)
            all = set(this->index(row, index.column(), first)) && all;
        return all;
    }
    // Every edit restarts the timer: one commit per burst.
    void restartCommitTimer() { commitTimer->start(); }

private:
    std::unique_ptr<ConfigTreeItem> m_root;
    const int m_columns;
    bool editable = true;
};
