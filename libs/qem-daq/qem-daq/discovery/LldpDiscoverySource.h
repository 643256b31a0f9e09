#pragma once
// Where discovery hears boards from. Each source repeats its boards' announcements; a board
// that stops announcing drops out of the cache once its announcement's ttl has passed.

#include "LldpInfo.h"

#include <QObject>

class LldpDiscoverySource : public QObject
{
    Q_OBJECT
public:
    explicit LldpDiscoverySource(QObject *parent = nullptr) : QObject(parent) {}
    ~LldpDiscoverySource() override = default;

    // Called once the source belongs to a discovery service and an event loop may run.
    virtual void start() = 0;

signals:
    void announced(const LldpInfo &info);
};
