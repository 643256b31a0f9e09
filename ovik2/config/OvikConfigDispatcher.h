#pragma once
// The program's configuration dispatcher: the framework's, plus the calibration results of all
// boards. Every commit sends the whole calibration record and then each board's result, so the
// calibration store, the calibration table and the boards follow it.

#include <qem-daq/config/CalConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

#include <lib-common/CalResult.h>

#include <boost/shared_ptr.hpp>

class OvikConfigDispatcher : public ReadoutAppConfigDispatcher
{
    Q_OBJECT

public:
    explicit OvikConfigDispatcher(QObject *parent = nullptr);
    ~OvikConfigDispatcher() override;

    // The process's dispatcher: a function-local static without parent, built on first use.
    static OvikConfigDispatcher *instance();

    const CalConfig &getCalConfig() const { return *calConfigCache; }

public slots:
    // A whole record (from the store or the table): equal to the cache, nothing; else replaces it
    // and commits.
    void setCalConfig(const CalConfig &newCalConfig);
    // One board's result: equal to the cached one of that board, nothing; else stored and committed.
    void setCalResult(const CalResult &newCalResult);

signals:
    void calConfigChanged(const ConfigKey &key, const CalConfig &config) const;
    void calResultChanged(const ConfigKey &key, const CalResult &result) const;

protected:
    void sendConfigKeyCache() override;

    boost::shared_ptr<CalConfig> calConfigCache;
};
