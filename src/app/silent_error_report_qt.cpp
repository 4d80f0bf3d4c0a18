/*
 * Hands each silent-run error to one SilentErrorReporter made from the command line and shared by
 * every copy of the callback.
 */
#include <memory>

#include "app/error_report.h"
#include "app/silent_error_report.h"

namespace app {

ErrorReport silentErrorReport(int& argc, char** argv)
{
    auto reporter = std::make_shared<SilentErrorReporter>(argc, argv);
    return [reporter](const std::string& utf8Message) { (*reporter)(utf8Message); };
}

} // namespace app
