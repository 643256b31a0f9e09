/*
 * Passes option setup and parsing straight on to DaqGuiApp and switches its configuration selector
 * option on.
 */
#include "YitKibApp.h"

YitKibApp::YitKibApp(int &argc, char **argv) : DaqGuiApp(argc, argv) {}

YitKibApp::~YitKibApp() = default;

void YitKibApp::setupOptions()
{
    DaqGuiApp::setupOptions();
}

void YitKibApp::processParseResults(QCommandLineParser &parser)
{
    DaqGuiApp::processParseResults(parser);
}

bool YitKibApp::hasConfigSelectorOption() const
{
    return true;
}
