#pragma once
// Equality of a shared record: member-wise over its field list (containers by content, doubles by
// IEEE equality), never by a container's shared-data shortcut.

#include "ValueEquality.h"

#define QEM_RECORD_EQUALITY(Type)                                                                      \
    inline bool operator==(const Type &a, const Type &b) { return ::qem::fieldsEqual(a, b); }            \
    inline bool operator!=(const Type &a, const Type &b) { return !(a == b); }
