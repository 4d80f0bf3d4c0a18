/*
 * Dispatches on the command line. Help and version text go to standard output, and the silent run
 * reports its errors through this build's silent error report. Any other command starts the
 * windowed run.
 */
#include <cstdio>

#include "app/command_line.h"
#include "app/silent_error_report.h"
#include "app/silent_run.h"
#include "app/windowed_run.h"
#include "platform/os_path.h"
#include "platform/program_directory.h"
#include "platform/text_output.h"

namespace {

// Prints text on standard output; exit status 0, or 1 when it could not be written.
int print(const std::string& text)
{
    return platform::TextOutput(stdout).write(text) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    switch (app::commandOf(argc, argv)) {
    case app::Command::Help: {
        // The usage text names config.ini by its native path, with the UTF-8 bytes copied
        // unchanged into a std::string.
        const std::u8string config =
            platform::toOsPath(platform::programDirectory() + "config.ini").u8string();
        return print(app::usageText(std::string(config.begin(), config.end())));
    }
    case app::Command::Version:
        return print(app::versionText());
    case app::Command::Silent:
        return app::silentRun(platform::programDirectory(), app::silentErrorReport(argc, argv));
    case app::Command::Window:
        break;
    }
    return app::windowedRun(argc, argv);
}
