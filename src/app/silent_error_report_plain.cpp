/*
 * Reports each silent-run error as one prefixed line on standard error, ignoring the command line.
 */
#include <cstdio>

#include "app/silent_error_report.h"
#include "platform/text_output.h"

namespace app {

ErrorReport silentErrorReport(int&, char**)
{
    return [](const std::string& utf8Message) {
        platform::TextOutput(stderr).write("kavor-updater: " + utf8Message + "\n");
    };
}

} // namespace app
