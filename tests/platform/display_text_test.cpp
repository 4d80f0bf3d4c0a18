#include <string>

#include <gtest/gtest.h>

#include "platform/code_page.h"
#include "platform/display_text.h"

using namespace std::string_literals;
using platform::displayUtf8;
using platform::escapeControls;

namespace {

TEST(DisplayText, ControlCharactersBecomeVisibleEscapesAndEverythingElseStays)
{
    struct Case
    {
        std::string cp1251;
        std::string utf8;
    };
    const Case cases[] = {
        {"DAILY.ZIP", "DAILY.ZIP"},
        {"", ""},
        // a terminal's title, then a cleared screen
        {"\x1B]0;owned\x07\x1B[2J.ZIP", "\\x1B]0;owned\\x07\\x1B[2J.ZIP"},
        // a forged log line
        {"A.ZIP\nKVO1.ZIP - ok", "A.ZIP\\x0AKVO1.ZIP - ok"},
        {"A\r\nB\tC", "A\\x0D\\x0AB\\x09C"},
        {"\0NUL"s, "\\x00NUL"},
        {"\x1F \x7F ~", "\\x1F \\x7F ~"},
        // 0x98 is CP1251's one undefined byte: it converts to the C1 control U+0098
        {"\x98", "\\x98"},
        // every other high byte is a printable character, the C1-looking ones included
        {"\x80\x9B\xA0\xC1\xE0\xE7\xFB", "Ђ›\u00A0Базы"},
        // a backslash is left alone, so a path reads as a path
        {"C:\\KAVOR\\x1B", "C:\\KAVOR\\x1B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(displayUtf8(c.cp1251), c.utf8);
        EXPECT_EQ(escapeControls(c.cp1251), platform::utf8ToCp1251(c.utf8));
    }
}

// Whatever the bytes, the shown text holds no control character of Unicode's C0 or C1 sets.
TEST(DisplayText, NoByteConvertsToAControlCharacter)
{
    std::string every;
    for (int b = 0; b <= 0xFF; ++b)
        every += static_cast<char>(b);
    const std::string shown = displayUtf8(every);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "at " << i;
        // U+0080-U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < shown.size()) {
            const auto next = static_cast<unsigned char>(shown[i + 1]);
            EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "at " << i;
        }
    }
}

} // namespace
