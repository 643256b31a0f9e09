#pragma once
// The application object of qem-ovik2: the framework's one plus the option that opens the text
// remote control ("telnetRcPort") and the program's splash picture.

#include <qem-daq/app/DaqGuiApp.h>

#include <QCommandLineOption>
#include <QString>

#include <optional>

// The text remote-control port from its option value: an unsigned decimal number in 1..65535.
std::optional<quint16> parseTelnetRcPort(const QString &text);

class OvikApp : public DaqGuiApp
{
public:
    OvikApp(int &argc, char **argv);
    ~OvikApp() override;

    quint32 telnetRcPort = 0;
    bool telnetRcPortSet = false;
    QCommandLineOption telnetRcPortOption;

protected:
    void setupOptions() override;
    // A value that is no port prints the help and ends the process with code 0.
    void processParseResults(QCommandLineParser &parser) override;
    bool hasConfigSelectorOption() const override;
    QPixmap getSplashPixmap() const override;
};
