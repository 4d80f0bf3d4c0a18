#pragma once

#include "app/silent_run.h"

namespace app {

// The report of the errors that a silent run meets: always a line "kavor-updater: MESSAGE" on
// standard error; where the build has the Qt window and a display is available
// (error_report.h), also an error box that waits to be closed. A Windows build never opens one:
// a scheduled task has no user to close it, and the run would never end. argc and argv are
// main's and must outlive the report. Main thread only.
ErrorReport silentErrorReport(int& argc, char** argv);

} // namespace app
