#pragma once
// Base of a concrete self-described module T: T declares `static QList<QEM_SDB_ID> getSupportedSdbIds()`.

#include "SdbDeviceModule.h"

template<class T>
class BaseDeviceModule : public SdbDeviceModule
{
public:
    using SdbDeviceModule::SdbDeviceModule;

    QList<QEM_SDB_ID> sdbIds() const { return T::getSupportedSdbIds(); }
};
