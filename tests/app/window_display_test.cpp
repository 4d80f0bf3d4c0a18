// Where the Qt window and the silent run's error boxes may appear.

#include <gtest/gtest.h>

#include "app/error_report.h"
#include "app/window_display.h"

namespace {

// windowDisplayNamed takes the Qt platform, X display and Wayland display values, with null for
// unset. An empty string counts as unset, and one non-empty value alone is enough.
TEST(WindowDisplayTest, TheWindowNeedsADisplayOrAPlatformNamedOutright)
{
    const struct
    {
        const char* qtPlatform;
        const char* display;
        const char* wayland;
        bool named;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},    {"", "", "", false},
        {nullptr, ":0", nullptr, true},        {nullptr, nullptr, "wayland-0", true},
        {"offscreen", nullptr, nullptr, true},
    };
    // The failure message names the case by its platform and display, with a dash for null.
    for (const auto& c : cases)
        EXPECT_EQ(app::windowDisplayNamed(c.qtPlatform, c.display, c.wayland), c.named)
            << (c.qtPlatform ? c.qtPlatform : "-") << " " << (c.display ? c.display : "-");
}

// displayAvailable also looks at the platform name. Offscreen or minimal, even with options after
// a colon, rules out a box even where a display is set, while a semicolon list starting with xcb
// and a display set still counts.
TEST(WindowDisplayTest, ABoxIsShownOnlyWhereSomeoneCanSeeIt)
{
    const struct
    {
        const char* qtPlatform;
        const char* display;
        const char* wayland;
        bool available;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
        {nullptr, ":0", nullptr, true},
        {nullptr, nullptr, "wayland-0", true},
        {"xcb", nullptr, nullptr, true},
        // A box on a platform that shows nothing would wait for ever.
        {"offscreen", ":0", nullptr, false},
        {"minimal", nullptr, nullptr, false},
        {"offscreen:fontengine=freetype", nullptr, nullptr, false},
        {"xcb;offscreen", ":0", nullptr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::displayAvailable(c.qtPlatform, c.display, c.wayland), c.available)
            << (c.qtPlatform ? c.qtPlatform : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
}

} // namespace
