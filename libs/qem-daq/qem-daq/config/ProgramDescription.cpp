/*
 * Maintains a program's interface list by type and index: an update overwrites the first matching
 * entry or appends a new one, and reports whether anything changed.
 */
#include "ProgramDescription.h"

bool operator==(const ProgramInterface &a, const ProgramInterface &b)
{
    // updateProgramInterface() relies on this to detect a change: an update differing only in a
    // field left out here would be dropped.
    return a.type == b.type && a.index == b.index && a.port == b.port && a.enabled == b.enabled
        && a.available == b.available && a.peerAddress == b.peerAddress && a.peerPort == b.peerPort;
}

bool ProgramDescription::updateProgramInterface(ProgramInterfaceType type, int index, int port, bool enabled,
                                                bool available, const QHostAddress &peerAddress, int peerPort)
{
    ProgramInterface updated;
    updated.type = type;
    updated.index = index;
    updated.port = port;
    updated.enabled = enabled;
    updated.available = available;
    updated.peerAddress = peerAddress;
    updated.peerPort = peerPort;
    for (ProgramInterface &known : interfaces) {
        if (known.type != type || known.index != index)
            continue;
        if (known == updated)
            return false;
        known = updated;
        return true;
    }
    interfaces.append(updated);
    return true;
}

// The pointer leads into interfaces, so it must not be kept across a change to that list.
const ProgramInterface *ProgramDescription::findInterface(ProgramInterfaceType type, int index) const
{
    for (const ProgramInterface &known : interfaces)
        if (known.type == type && known.index == index)
            return &known;
    return nullptr;
}
