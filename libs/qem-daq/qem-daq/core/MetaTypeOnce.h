#pragma once
// Registers a type with Qt's meta-type system under a name unless that name is registered already:
// the library registers its own types when it loads, and a registration made earlier is kept.

#include <QMetaType>

template<class T>
void registerMetaTypeOnce(const char *name)
{
    if (QMetaType::type(name) == QMetaType::UnknownType)
        qRegisterMetaType<T>(name);
}
