#pragma once
// The application object of qem-yit-kib: the framework's command line with its configuration
// selector, nothing of its own.

#include <qem-daq/app/DaqGuiApp.h>

class YitKibApp : public DaqGuiApp
{
public:
    YitKibApp(int &argc, char **argv);
    ~YitKibApp() override;

protected:
    void setupOptions() override;
    void processParseResults(QCommandLineParser &parser) override;
    bool hasConfigSelectorOption() const override;
};
