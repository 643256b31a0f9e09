#pragma once
// The application object of qem-kivra: the framework's one plus the option that offers PCB channel
// labels in the window, the configuration selector option and the program's splash picture.

#include <qem-daq/app/DaqGuiApp.h>

#include <QCommandLineOption>

class KivraApp : public DaqGuiApp
{
public:
    KivraApp(int &argc, char **argv);
    ~KivraApp() override;

    QCommandLineOption pcbChOption;
    bool pcbChEnabled = false;

protected:
    void setupOptions() override;
    void processParseResults(QCommandLineParser &parser) override;
    bool hasConfigSelectorOption() const override;
    QPixmap getSplashPixmap() const override;
};

// The JSON form of the application configuration as QVariant conversions (run documents), and the
// meta types of its parts; the second call does nothing.
void registerKivraConfigConverters();
