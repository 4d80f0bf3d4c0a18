/*
 * Checks app::commandOf against a table of argument lists. Only an exact, case-sensitive first
 * argument of "-U", "-u", "--help" or "--version" picks a command other than the window, and later
 * arguments never change it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

TEST(CommandLineTest, OnlyTheWholeFirstArgumentChoosesTheCommand)
{
    using app::Command;
    const struct
    {
        std::vector<const char*> arguments;
        Command command;
    } cases[] = {
        {{}, Command::Window},
        {{"-U"}, Command::Silent},
        {{"-u", "--help"}, Command::Silent},
        {{"--help"}, Command::Help},
        {{"--help", "-U"}, Command::Help},
        {{"--version"}, Command::Version},
        {{"-h"}, Command::Window},
        {{"--HELP"}, Command::Window},
        {{"-help"}, Command::Window},
        {{"--help "}, Command::Window},
        {{"--versions"}, Command::Window},
        {{"-x", "--help"}, Command::Window},
    };
    for (const auto& c : cases) {
        // argv is laid out like main's: the program name first and a trailing null, which the argc
        // passed in leaves out.
        std::vector<const char*> argv{"kavor-updater"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back(nullptr);
        EXPECT_EQ(app::commandOf(static_cast<int>(argv.size()) - 1, argv.data()), c.command)
            << (c.arguments.empty() ? "(none)" : c.arguments.front());
    }
}

} // namespace
