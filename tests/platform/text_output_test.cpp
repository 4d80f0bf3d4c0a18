#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text_output.h"
#include "support/temp_dir.h"

namespace {

std::u16string joined(const std::vector<std::u16string>& pieces)
{
    std::u16string all;
    for (const std::u16string& piece : pieces)
        all += piece;
    return all;
}

// What goes to a console: the console itself cannot be had under Wine, so its text is checked
// here, and writing it is WriteConsoleW's.
TEST(ConsolePieces, CyrillicAndAstralCharactersArriveWholeInPiecesOfTheGivenSize)
{
    const struct
    {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Забираем файл DAILY.ZIP ...\n", u"Забираем файл DAILY.ZIP ...\n"},
        {"\xF0\x9F\x98\x80 ok", u"\U0001F600 ok"},
        // Malformed: a lone continuation byte, a cut sequence, an overlong "/", a surrogate.
        {"a\x80"
         "b",
         u"a\uFFFDb"},
        {"\xD0", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        for (const std::size_t size : {2u, 3u, 5u, 8192u}) {
            const std::vector<std::u16string> pieces = platform::consolePieces(c.utf8, size);
            EXPECT_EQ(joined(pieces), c.utf16) << c.utf8 << " in pieces of " << size;
            for (const std::u16string& piece : pieces) {
                EXPECT_LE(piece.size(), size);
                EXPECT_FALSE(piece.back() >= 0xD800 && piece.back() <= 0xDBFF)
                    << "a piece ends inside a surrogate pair";
            }
        }
    }
}

// To a file (as to a pipe) the bytes go unchanged on every system: no "\r" is added on Windows.
TEST(TextOutput, AFileGetsTheUtf8BytesAsTheyAre)
{
    testing_support::TempDir dir;
    const auto path = dir.path() / "log.txt";
    std::FILE* file = std::fopen(path.string().c_str(), "w");
    ASSERT_NE(file, nullptr);
    {
        platform::TextOutput output(file);
        EXPECT_FALSE(output.toConsole());
        EXPECT_TRUE(output.write("Файлов для обновления: 2\n"));
        EXPECT_TRUE(output.write("line two\n"));
    }
    std::fclose(file);
    EXPECT_EQ(testing_support::readFile(path), "Файлов для обновления: 2\nline two\n");
}

} // namespace
