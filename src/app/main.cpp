#include "app/availability_run.h"
#include "app/zarvo_app.h"
#include "desktop/command_line.h"
#include "monitor/fetch.h"

#include <cstdio>

int main(int argc, char** argv) {
    // The command line is read before the window system is: help, version and usage errors
    // need no display.
    const zarvo::CommandLine commandLine = zarvo::ReadCommandLine(argc, argv);
    std::fputs(commandLine.standardOutput.c_str(), stdout);
    std::fputs(commandLine.standardError.c_str(), stderr);
    if (!commandLine.options) {
        return commandLine.exitCode;
    }
    if (commandLine.options->availabilityReport) {
        return zarvo::RunAvailabilityReport(argc, argv, *commandLine.options);
    }
    zarvo::InitialiseCurl();  // before any thread starts
    zarvo::CZarvoApp app(argc, argv);
    return app.InitInstance(*commandLine.options);
}
