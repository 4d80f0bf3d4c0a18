/*
 * Tests the zip reading code: IsZipFile, the central-directory walk made of OpenZipDirectory,
 * NextZipEntry and CloseZipDirectory, and MatchMask. Most archives are assembled in memory from
 * crafted local headers, central entries and end records, written into a TempDir and opened by
 * path; a few cases use fixture files from the test data directory. A walk calls OpenZipDirectory
 * once and then NextZipEntry until a nonzero code comes back, and the tests expect the entry to
 * have closed itself by then.
 */
#include <gtest/gtest.h>

#include "match_mask.h"
#include "support/temp_dir.h"
#include "test_files.h"
#include "unzip/unzip_archive.h"
#include "zip_directory.h"
#include "zip_writer.h"

using namespace unzip;
using namespace unzip_test;
using testing_support::TempDir;
using testing_support::testDataDir;

namespace {

std::string fixture(const std::string& name)
{
    // Fixture archives live in the "zip" folder under the shared test data directory.
    return (testDataDir() / "zip" / name).string();
}

// The names of all members a walk visits.
std::vector<std::string> walk(const std::string& archive, std::int32_t& openResult)
{
    std::vector<std::string> names;
    ZipDirEntry entry;
    openResult = OpenZipDirectory(archive, entry);
    // The loop starts from the open's own result, so a failed open gives an empty list; openResult
    // reports only that open result, never the code that ended the walk.
    for (std::int32_t r = openResult; r == 0; r = NextZipEntry(entry))
        names.push_back(entry.name);
    // Whether the walk ends normally or on a bad entry, the entry must already be closed without
    // an explicit CloseZipDirectory.
    EXPECT_FALSE(entry.isOpen);
    return names;
}

TEST(IsZipFile, LooksAtTheNameFirstAndThenAtTheFirstFourBytes)
{
    TempDir dir;
    const Bytes zip = buildZip({storedEntry("a.txt", "a")});
    // This file begins with an end record rather than a local header signature, so only the byte
    // check can reject it.
    Bytes endFirst = endRecord(0, 0, 0);
    struct Case
    {
        std::string name;
        Bytes contents;
        bool expected;
    };
    const Case cases[] = {
        {"BASES", zip, false},          // no dot anywhere
        {"SETUP.exe.zip", zip, false},  // ".exe" anywhere
        {"A.EXE", zip, true},           // the ".exe" test minds case
        {"empty.zip", endFirst, false}, // an end record is not a local header
        {"short.zip", Bytes{0x50, 0x4B, 0x03}, false},
        {"page.zip", bytesOf("<html>404</html>"), false},
        {"good.zip", zip, true},
    };
    // Each case writes its bytes under its own name, so the name rules and the content check are
    // exercised separately.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsZipFile(writeArchive(dir, c.name, c.contents)), c.expected);
    }
    std::filesystem::create_directory(dir.path() / "X.Y");
    // A directory passes the name check but is still rejected.
    EXPECT_FALSE(IsZipFile(dir.enginePath() + "\\X.Y"));
    EXPECT_FALSE(IsZipFile(dir.enginePath() + "\\absent.zip"));
    EXPECT_TRUE(IsZipFile(dir.enginePath() + "\\good.zip\\")); // one trailing "\" is dropped
    // A path with forward slashes is accepted too.
    EXPECT_TRUE(IsZipFile(dir.path().string() + "/good.zip"));
}

TEST(OpenZipDirectory, RejectsFilesWithoutAUsableEndRecord)
{
    TempDir dir;
    Bytes tooEarly(30, 'x');
    append(tooEarly, endRecord(0, 0, 0)); // the end record at offset 30 < 46
    Bytes atEndRecord = buildZip({storedEntry("a.txt", "a")});
    const Bytes single = localHeader(storedEntry("a.txt", "a"));
    // A directory offset that points straight at the end record.
    Bytes pointsAtEnd = single;
    append(pointsAtEnd, bytesOf("a"));
    // The 30-byte local header, the 5-byte name and 1 data byte end at offset 36; the 20 zero
    // bytes move the end record to 56, past the 46 that the "early" case fails on, so this case
    // reaches the empty-directory result instead.
    append(pointsAtEnd, Bytes(20, 0));
    append(pointsAtEnd, endRecord(0, 0, static_cast<std::uint32_t>(pointsAtEnd.size())));
    struct Case
    {
        std::string name;
        Bytes contents;
        std::int32_t expected;
    };
    // 21 bytes cannot hold a 22-byte end record, and 5000 bytes with no signature force the search
    // past a single 4,096-byte window.
    const Case cases[] = {
        {"empty.zip", {}, kArchiveUnreadable},
        {"short.zip", Bytes(21, 0), kArchiveUnreadable},
        {"noend.zip", Bytes(5000, 'x'), kArchiveUnreadable},
        {"early.zip", tooEarly, kEndRecordTooEarly},
        {"pointsatend.zip", pointsAtEnd, kNoFurtherEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZipDirEntry entry;
        EXPECT_EQ(OpenZipDirectory(writeArchive(dir, c.name, c.contents), entry), c.expected);
        // A failed open leaves both the entry and its file handle closed.
        EXPECT_FALSE(entry.isOpen);
        EXPECT_FALSE(entry.archiveFile.isOpen());
    }
    ZipDirEntry entry;
    // A directory offset past the end of the file yields the same code as an end record that sits
    // too early.
    EXPECT_EQ(OpenZipDirectory(fixture("bad_cd_offset_past_end.zip"), entry), kEndRecordTooEarly);
    EXPECT_EQ(OpenZipDirectory(fixture("bad_no_end_record.zip"), entry), kArchiveUnreadable);
    EXPECT_EQ(OpenZipDirectory(dir.enginePath() + "\\absent.zip", entry), kArchiveUnreadable);
}

// The end record is searched in 4,096-byte windows from the end of the file, each window
// overlapping the next by 22 bytes; the comment length decides where the record lies.
TEST(OpenZipDirectory, FindsTheEndRecordBehindCommentsOfAnyLength)
{
    TempDir dir;
    for (const std::size_t comment :
         {0u, 1u, 4073u, 4074u, 4075u, 4076u, 4077u, 8148u, 8149u, 8150u, 10000u, 65535u}) {
        SCOPED_TRACE(comment);
        const Bytes zip = buildZip({storedEntry("m.txt", "m")}, std::string(comment, 'c'));
        std::int32_t result = 0;
        EXPECT_EQ(walk(writeArchive(dir, "c.zip", zip), result), std::vector<std::string>{"m.txt"});
        EXPECT_EQ(result, 0);
    }
    std::int32_t result = 0;
    EXPECT_EQ(walk(fixture("comment_10000.zip"), result),
              std::vector<std::string>{"commented.txt"});
}

TEST(OpenZipDirectory, TheEndRecordNearestTheEndWins)
{
    TempDir dir;
    const CraftedEntry a = storedEntry("a.txt", "a");
    const CraftedEntry b = storedEntry("b.txt", "b");
    Bytes zip = localHeader(a);
    append(zip, a.data);
    const auto offsetB = static_cast<std::uint32_t>(zip.size());
    append(zip, localHeader(b));
    append(zip, b.data);
    const auto directoryA = static_cast<std::uint32_t>(zip.size());
    append(zip, centralEntry(a, 0));
    // The first end record points at a directory that lists only a.txt; the later one lists only
    // b.txt, so the walk's output shows which record was used.
    append(zip, endRecord(1, 0, directoryA));
    const auto directoryB = static_cast<std::uint32_t>(zip.size());
    append(zip, centralEntry(b, offsetB));
    append(zip, endRecord(1, 0, directoryB));
    // A signature in the last 21 bytes has no room for a record and does not count.
    append(zip, Bytes{0x50, 0x4B, 0x05, 0x06, 1, 2, 3});

    std::int32_t result = 0;
    EXPECT_EQ(walk(writeArchive(dir, "two.zip", zip), result), std::vector<std::string>{"b.txt"});
}

TEST(NextZipEntry, ReadsTheFieldsOfEachEntry)
{
    TempDir dir;
    CraftedEntry dos = storedEntry("dir/sub/DOS.TXT", "dos");
    dos.externalAttributes = 0x21;
    CraftedEntry unix = storedEntry("unix.txt", "unix");
    unix.hostSystem = 3;
    unix.externalAttributes = 0x81A40021;
    CraftedEntry big = storedEntry("big.bin", "");
    big.compressedSize = 0xFFFFFFFF;
    big.uncompressedSize = 0x80000000;
    CraftedEntry nul = storedEntry(std::string("cut\0here.txt", 12), "");
    CraftedEntry longName = storedEntry(std::string(300, 'n'), "");

    ZipDirEntry entry;
    ASSERT_EQ(OpenZipDirectory(
                  writeArchive(dir, "f.zip", buildZip({dos, unix, big, nul, longName})), entry),
              0);
    // Forward slashes in member names come back as backslashes.
    EXPECT_EQ(entry.name, "dir\\sub\\DOS.TXT");
    EXPECT_EQ(entry.attributes, 0x21);
    EXPECT_EQ(entry.localHeaderOffset, 0u);
    EXPECT_EQ(entry.crc32, crcOf("dos"));
    EXPECT_EQ(entry.uncompressedSize, 3);
    ASSERT_EQ(NextZipEntry(entry), 0);
    EXPECT_EQ(entry.name, "unix.txt");
    EXPECT_EQ(entry.attributes, 0); // only MS-DOS attributes mean anything
    EXPECT_GT(entry.localHeaderOffset, 0u);
    ASSERT_EQ(NextZipEntry(entry), 0);
    EXPECT_EQ(entry.compressedSize, -1); // sign-extended 32-bit fields
    EXPECT_EQ(entry.uncompressedSize, -2147483648LL);
    ASSERT_EQ(NextZipEntry(entry), 0);
    // A name holding a NUL is cut at that NUL.
    EXPECT_EQ(entry.name, "cut");
    ASSERT_EQ(NextZipEntry(entry), 0);
    // Names longer than kMaxMemberName are truncated to that length.
    EXPECT_EQ(entry.name, std::string(kMaxMemberName, 'n'));
    EXPECT_EQ(NextZipEntry(entry), kNoFurtherEntry);
    EXPECT_FALSE(entry.isOpen);
    // After the end, further calls keep returning kNoFurtherEntry.
    EXPECT_EQ(NextZipEntry(entry), kNoFurtherEntry);
    CloseZipDirectory(entry); // closing twice does nothing
}

TEST(NextZipEntry, AMalformedEntryEndsTheWalkAfterTheGoodOnes)
{
    TempDir dir;
    const CraftedEntry a = storedEntry("a.txt", "a");
    const CraftedEntry b = storedEntry("b.txt", "b");
    Bytes zip = localHeader(a);
    append(zip, a.data);
    const auto directory = static_cast<std::uint32_t>(zip.size());
    append(zip, centralEntry(a, 0));
    Bytes broken = centralEntry(b, 0);
    broken[28] = 0xFF; // a name length running past the directory
    append(zip, broken);
    // The end record promises two entries, but the walk stops at the broken second one.
    append(zip, endRecord(2, 0, directory));

    std::int32_t result = 0;
    EXPECT_EQ(walk(writeArchive(dir, "m.zip", zip), result), std::vector<std::string>{"a.txt"});
    // Zero here is the open's result; the code that ended the walk is not reported by walk.
    EXPECT_EQ(result, 0);
}

// The directory is read through a window of kDirectoryWindow bytes: entries of every size, the
// largest legal one included, straddle its refills and still come out whole and in order.
TEST(NextZipEntry, WalksADirectoryManyWindowsLongEntryByEntry)
{
    TempDir dir;
    std::vector<CraftedEntry> entries;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 120; ++i) {
        CraftedEntry entry = storedEntry("m" + std::to_string(i) + ".txt", std::to_string(i));
        // Comment and extra lengths vary with the index, modulo their limits; for i = 1 the
        // comment is 7919 bytes and the extra field 104729 % 3001 = 2695 bytes.
        entry.centralComment.assign((i * 7919) % 65536, 'c');
        entry.centralExtra.assign((i * 104729) % 3001, 0xEE);
        // Indices 7, 47 and 87 get a 65535-byte name, extra field and comment each.
        if (i % 40 == 7) { // the largest entry there can be
            entry.name += std::string(65535 - entry.name.size(), 'n');
            entry.centralExtra.assign(65535, 0xEE);
            entry.centralComment.assign(65535, 'c');
        }
        expected.push_back(entry.name.substr(0, kMaxMemberName));
        entries.push_back(std::move(entry));
    }
    const Bytes zip = buildZip(entries);
    // The directory must span more than twelve windows, so many refills happen during the walk.
    ASSERT_GT(zip.size(), 12 * kDirectoryWindow);

    ZipDirEntry entry;
    std::vector<std::string> names;
    std::int32_t result = OpenZipDirectory(writeArchive(dir, "big.zip", zip), entry);
    for (; result == 0; result = NextZipEntry(entry)) {
        // Even the largest entries must not make the window grow beyond kDirectoryWindow.
        ASSERT_LE(entry.window.capacity(), kDirectoryWindow);
        // Each entry's data is its index as text, so its size is the digit count of the index;
        // with names.size() as that index this checks both order and field alignment.
        EXPECT_EQ(entry.uncompressedSize,
                  static_cast<std::int64_t>(std::to_string(names.size()).size()));
        names.push_back(entry.name);
    }
    EXPECT_EQ(result, kNoFurtherEntry);
    EXPECT_EQ(names, expected);
}

TEST(MatchMask, MatchesWholeMemberPaths)
{
    struct Case
    {
        const char* mask;
        const char* name;
        bool expected;
    };
    // Matching ignores case for ASCII letters, and "?" needs exactly one character.
    const Case cases[] = {
        {"", "README", true},
        {"*.*", "README", true}, // "*.*" matches names without a dot too
        {"*.VDB", "main.vdb", true},
        {"*.VDB", "main.vdb.bak", false},
        {"MAI?.VDB", "MAIN.VDB", true},
        {"MAI?.VDB", "MAI.VDB", false},
        {"A*", "A", true},
        {"A**", "A", false}, // a trailing "**" needs one character
        {"A**", "AB", true},
        {"*", "", true},
        {"**", "", false},
        {"?", "", false},
        {"BASES\\*", "bases\\x.vdb", true},
        {"*X*", "X", true},
        {"A*B*C", "AxByC", true},
        {"A*B*C", "AxByCz", false},
        {"daily?.*", "DAILY1.AVC", true},
        {"\xC0*", "\xE0x", false}, // only ASCII letters ignore case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " ~ " + c.name);
        EXPECT_EQ(MatchMask(c.mask, c.name), c.expected);
    }
    EXPECT_TRUE(MatchMask(std::string_view("*.vdb\0junk", 10), "x.vdb")); // a mask ends at NUL
}

TEST(MatchMask, ManyStarsDoNotBacktrackForever)
{
    const std::string name(259, 'a');
    // The trailing "b" makes a match impossible, so every way of splitting the name among the
    // stars fails; the test relies on this finishing quickly on a 259-character name.
    EXPECT_FALSE(MatchMask(std::string(40, '*') + "*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
    // Thirteen "a" steps separated by stars fit easily into 259 "a"s.
    EXPECT_TRUE(MatchMask("*a*a*a*a*a*a*a*a*a*a*a*a*a", name));
}

} // namespace
