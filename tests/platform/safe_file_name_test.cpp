#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/safe_file_name.h"
#include "support/temp_dir.h"

using namespace platform;
using testing_support::readFile;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

// Cyrillic "Б" in CP1251: one byte here, two in UTF-8.
const std::string kCyrillicByte = "\xC1";

std::string cp1251Repeated(const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The names the engine meets: links' names in CP1251, as the page scan cuts them.
TEST(SafeFileName, RefusesEveryFormThatCouldLeaveTheDirectoryOrFailOnSomeSystem)
{
    const std::vector<std::string> refused = {
        "",
        ".",
        "..",
        "...",
        "KVO1.",
        "KVO1.ZIP.",
        "KVO1 ",
        "KVO1.ZIP ",
        " ",
        // separators, drive letters, wildcards and what else Windows refuses
        "..\\..\\PWNED.ZIP",
        "..\\PLANTED.ZIP",
        "A/B.ZIP",
        "C:X.ZIP",
        "KVO1.ZIP:STREAM",
        "A<B.ZIP",
        "A>B.ZIP",
        "A\"B.ZIP",
        "A|B.ZIP",
        "GET.PHP?F=KVO1.ZIP",
        "KVO*.ZIP",
        // control characters
        std::string("..\\PLANTED\0.ZIP", 15),
        std::string("\0", 1),
        "A\x01.ZIP",
        "A\x1F.ZIP",
        "A\x7F.ZIP",
        "KVO1.ZIP\n - \xF3\xE4\xE0\xF7\xED\xEE.ZIP",
        "\x1B]0;OWNED\x07.ZIP",
        "\x1B[2J.ZIP",
        "A\rB.ZIP",
        "A\tB.ZIP",
        // devices, with and without extensions, in any case
        "CON",
        "con",
        "CON.ZIP",
        "con.tar.gz",
        "CON .ZIP",
        "Prn.txt",
        "AUX",
        "NUL.ZIP",
        "nul",
        "COM1",
        "com9.zip",
        "COM0.ZIP",
        "LPT1.ZIP",
        "lpt9",
        "LPT0",
        "CONIN$",
        "conout$.zip",
        // the program's own temporary files, which the next run would remove
        "KVO1.ZIP.kavor-tmp-12-3",
        "X.kavor-tmp-1-2",
        // longer than 255 bytes of UTF-8
        std::string(256, 'A'),
        std::string(252, 'A') + ".ZIP",
        cp1251Repeated(kCyrillicByte, 126) + ".ZIP", // 130 bytes here, 256 in UTF-8
        std::string(300, 'K') + ".ZIP",
    };
    for (const std::string& name : refused)
        EXPECT_FALSE(SafeFileName::fromCp1251(name)) << '"' << name << '"';
}

TEST(SafeFileName, AcceptsOrdinaryNamesAndNamesNearTheRefusedOnes)
{
    const std::vector<std::string> accepted = {
        "KVO1.ZIP", "KVO44301.ZIP", "daily.vdb", ".hidden", "..name", " LEADING.ZIP", "A B.ZIP",
        "KVO%00.ZIP", "KVO%2F..%5C.ZIP", "A=B&C;D,E+F[G]{H}~!@#$%^().ZIP",
        // a device's name inside or after others
        "CONSOLE.ZIP", "COM10.ZIP", "LPT.ZIP", "COM.ZIP", "XCON.ZIP", "ZIP.CON", "CON_1.ZIP",
        "CONIN.ZIP", "A.NUL",
        // near the temporary names
        "A.kavor-tmp-x", "A.kavor-tmp-", ".kavor-tmp-1-2x",
        // CP1251 Cyrillic
        "\xC1\xC0\xC7\xC0.ZIP", "\xEA\xE2\xEE.zip",
        "\xB9"
        "1.ZIP",
        // exactly 255 bytes of UTF-8
        std::string(255, 'A'), std::string(251, 'A') + ".ZIP",
        cp1251Repeated(kCyrillicByte, 125) + "A.ZIP", // 130 bytes here, 255 in UTF-8
    };
    for (const std::string& name : accepted) {
        const auto safe = SafeFileName::fromCp1251(name);
        ASSERT_TRUE(safe) << '"' << name << '"';
        EXPECT_EQ(safe->osName().native(), cp1251ToUtf8(name)) << name;
    }
}

// Member names marked UTF-8 in an archive: the same rule, on text that must be valid.
TEST(SafeFileName, Utf8NamesMustBeValidAndFollowTheSameRule)
{
    for (const std::string name : {
             "\xFF.VDB",         // no UTF-8 at all
             "\xC0\xAF.VDB",     // an overlong "/"
             "\xED\xA0\x80.VDB", // a surrogate
             "A\xC2\x9B"
             "2J.VDB",          // U+009B, the one-byte CSI of terminals
             "A\xC2\x85.VDB",   // U+0085, next line
             "COM\xC2\xB9",     // COM¹, a device
             "lpt\xC2\xB3.txt", // LPT³
         })
        EXPECT_FALSE(SafeFileName::fromUtf8(name)) << name;
    for (const std::string name : {"\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB0.vdb",
                                   "A\xC2\xA0"
                                   "B.VDB",
                                   "COM\xC2\xB4", "\xE2\x82\xAC.vdb"})
        EXPECT_TRUE(SafeFileName::fromUtf8(name)) << name;
    // 127 two-byte letters and "A": 255 bytes; one more byte is too many.
    const std::string letters = cp1251Repeated("\xD0\xB1", 127);
    EXPECT_TRUE(SafeFileName::fromUtf8(letters + "A"));
    EXPECT_FALSE(SafeFileName::fromUtf8(letters + "AB"));
}

TEST(SafeFileName, PathsStayInsideTheirDirectory)
{
    const fs::path directory = "/srv/kavor/basa";
    const auto name = SafeFileName::fromCp1251("KVO1.ZIP");
    ASSERT_TRUE(name);
    EXPECT_EQ(pathInDirectory(directory, *name), fs::path("/srv/kavor/basa/KVO1.ZIP"));
    const std::vector<SafeFileName> nested = {*SafeFileName::fromCp1251("BASES"),
                                              *SafeFileName::fromCp1251("DAILY.VDB")};
    EXPECT_EQ(pathInDirectory(directory, nested), fs::path("/srv/kavor/basa/BASES/DAILY.VDB"));
    EXPECT_EQ(pathInDirectory(directory, std::span<const SafeFileName>()), directory);
}

// A name at the limit still gets a temporary name beside it (cut short, still recognised as
// one), so the longest names the rule accepts can be written.
TEST(SafeFileName, TheLongestAcceptedNamesCanBeWritten)
{
    for (const std::string& name :
         {std::string(251, 'K') + ".ZIP", cp1251Repeated(kCyrillicByte, 125) + "A.ZIP"}) {
        TempDir dir;
        const auto safe = SafeFileName::fromCp1251(name);
        ASSERT_TRUE(safe);
        const fs::path path = pathInDirectory(dir.path(), *safe);
        AtomicFile file(path);
        ASSERT_TRUE(file.open()) << describe(file.failure());
        std::vector<fs::path> temporary;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path() != path)
                temporary.push_back(entry.path().filename());
        }
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_LE(temporary[0].native().size(), kMaxFileNameUnits);
        EXPECT_TRUE(AtomicFile::isTemporaryName(temporary[0])) << temporary[0];
        ASSERT_TRUE(file.write("whole", 5));
        ASSERT_TRUE(file.commit()) << describe(file.failure());
        EXPECT_EQ(readFile(path), "whole");
    }
}

} // namespace
