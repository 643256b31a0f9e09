#pragma once
// The process's configuration dispatcher of qem-wox-gix: the framework's, under its own name.

#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

class WoxGixConfigDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT

public:
    using ReadoutAppConfigDispatcher::ReadoutAppConfigDispatcher;
    ~WoxGixConfigDispatcher() override;

    // The process's dispatcher: a function-local static without parent, built on first use.
    static WoxGixConfigDispatcher *instance();
};
