// The availability report written from the command line: no window, no display, no service and
// no one-instance guard, so it runs beside a running Zarvo in the same folder.
#pragma once

#include "desktop/command_line.h"

namespace zarvo {

// Writes `options.availabilityReport` from the working directory's stored reports, the history
// (read-only) and the settings' accounts. Returns the exit code: 0 written, 1 the file could not
// be written (the reason on standard error), 2 no such account (with the usage).
int RunAvailabilityReport(int& argc, char** argv, const StartOptions& options);

}  // namespace zarvo
