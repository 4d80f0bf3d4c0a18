/*
 * Tests app::isSilentRun on a table of argument lists. Each list follows a program name in a
 * null-terminated argv, and only "-U" or "-u" as the first argument must choose the silent run.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/run_mode.h"

namespace {

TEST(RunModeTest, OnlyAFirstArgumentOfExactlyDashUChoosesTheSilentRun)
{
    const struct
    {
        std::vector<const char*> arguments;
        bool silent;
    } cases[] = {
        {{}, false},          {{"-U"}, true},   {{"-u"}, true}, {{"-U", "ignored"}, true},
        {{"-x"}, false},      {{"/u"}, false},  {{"u"}, false}, {{"--u"}, false},
        {{"-update"}, false}, {{"-u "}, false}, {{""}, false},  {{"-x", "-u"}, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"kavor-updater"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back(nullptr);
        // The count leaves out the trailing null, so {"-U"} gives 2 with argv {name, "-U",
        // nullptr}.
        EXPECT_EQ(app::isSilentRun(static_cast<int>(argv.size()) - 1, argv.data()), c.silent)
            << (c.arguments.empty() ? "(none)" : c.arguments.front());
    }
}

} // namespace
