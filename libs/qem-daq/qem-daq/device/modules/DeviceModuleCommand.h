#pragma once
// A command handed to a module by name: "init", "deinit" and "post_init" are understood by every
// module; a module may understand more.

#include <QString>
#include <QVariant>

struct DeviceModuleCommand
{
    QString name;
    QVariant argument;
};
