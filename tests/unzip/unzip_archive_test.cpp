/*
 * Exercises UnzipArchive, DeclaredUnpackedSize, MembersInPlace and MemberExtractor on ZIP archives
 * put together in the test from buildZip, localHeader, centralEntry and endRecord. It also runs
 * the command-line tool at KAVOR_UNZIP_TOOL as a child process. The fixture writes each archive as
 * test.zip into a temporary directory and extracts it to out/ there, giving the target in the
 * engine's backslash form; extracted() lists what landed, as sorted UTF-8 paths. The tests fix the
 * return values and check that a refused member leaves earlier files as they were. The POSIX-only
 * cases cap file sizes, disk space or descriptors to make writing or reopening fail, and are
 * skipped on Windows.
 */
#include <functional>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "legacy_writers.h"
#include "member_extractor.h"
#include "platform/os_path.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "test_files.h"
#include "unzip/unzip_archive.h"
#include "zip_writer.h"
#ifndef _WIN32
#include "support/file_size_limit.h"
#include "support/small_disk.h"
#endif

using namespace unzip;
using namespace unzip_test;
using testing_support::ProcessResult;
using testing_support::readFile;
using testing_support::runProcess;
using testing_support::TempDir;
using testing_support::writeFile;
#ifndef _WIN32
using testing_support::FileSizeLimit;
#endif

namespace {

namespace fs = std::filesystem;

class UnzipArchiveTest : public ::testing::Test
{
protected:
    std::string archive(const std::vector<CraftedEntry>& entries)
    {
        return writeArchive(m_dir, "test.zip", buildZip(entries));
    }
    std::string archiveBytes(const Bytes& bytes) { return writeArchive(m_dir, "test.zip", bytes); }
    // An empty mask selects every member, as the first case of the mask test shows.
    std::int32_t unzip(const std::string& archivePath, std::string_view mask = {})
    {
        // The target is the engine path plus a backslash, while out() builds the same place with
        // native separators.
        return UnzipArchive(archivePath, m_dir.enginePath() + "\\out", mask);
    }
    // relative is UTF-8, as the names of the tests are.
    fs::path out(const std::string& relative = {}) const
    {
        // Building the path from a u8string keeps UTF-8 names intact on Windows, where a narrow
        // string would be read in the ANSI code page.
        return m_dir.path() / "out" / fs::path(std::u8string(relative.begin(), relative.end()));
    }
    std::vector<std::string> extracted() const
    {
        // A missing out/ counts as nothing extracted, so failures that never create the target can
        // be checked too.
        return fs::exists(out()) ? treeOf(out()) : std::vector<std::string>{};
    }

    TempDir m_dir;
};

// One final stored deflate block holding the content.
Bytes storedBlockStream(std::string_view content)
{
    // Header bits, padding to a byte, then LEN and its one's complement NLEN in 16 bits each, then
    // the raw bytes. The content must fit in LEN, so it can be at most 65535 bytes.
    BitWriter w;
    deflate::blockHeader(w, true, 0);
    w.alignToByte();
    const auto length = static_cast<std::uint32_t>(content.size());
    w.bits(length, 16);
    w.bits(~length & 0xFFFF, 16);
    for (const char c : content)
        w.bits(static_cast<std::uint8_t>(c), 8);
    return w.bytes();
}

// Deflate data expanding to about size zero bytes: one literal, then matches of 258 bytes at
// distance 1, 13 bits of data for every 258 bytes of output.
Bytes zerosStream(std::size_t size)
{
    // size must be at least 1. For size 1000, one literal comes first, then 999, 741 and 483 each
    // take a match, and the 225 left over are not sent, so the stream expands to 775 bytes.
    BitWriter w;
    deflate::blockHeader(w, true, 1);
    const auto& literals = deflate::fixedLiterals();
    literals.put(w, 0);
    for (std::size_t left = size - 1; left >= 258; left -= 258)
        deflate::match(w, literals, deflate::fixedDistances(), 258, 1);
    literals.put(w, 256);
    return w.bytes();
}

// A dynamic deflate block whose code-length repeat 16 runs past the lengths it fills.
Bytes repeatOverrunStream()
{
    BitWriter w;
    // 257 + 1 - 3 = 255 literal lengths of 8, leaving 3 of the 258 lengths that HLIT 257 and HDIST
    // 1 require.
    std::vector<deflate::CodeLengthSymbol> symbols(257 + 1 - 3, {8});
    symbols.push_back({16, 3}); // repeats 6 times where only 3 lengths are left
    deflate::dynamicHeader(w, true, 257, 1, symbols);
    // No data follows the header. The test of unsupported members expects the walk to stop at this
    // member.
    return w.bytes();
}

// Refusals that come before any output: an empty archive or target path, a name starting with NUL,
// and files that are not ZIP archives.
TEST_F(UnzipArchiveTest, EmptyPathsAndNonArchivesAreRefusedAtOnce)
{
    const std::string zip = archive({storedEntry("a.txt", "a")});
    EXPECT_EQ(UnzipArchive("", m_dir.enginePath()), kEmptyPath);
    EXPECT_EQ(UnzipArchive(zip, ""), kEmptyPath);
    // A 6-byte view starting with NUL counts as an empty path, so the name is read only up to its
    // first NUL.
    EXPECT_EQ(UnzipArchive(std::string_view("\0x.zip", 6), m_dir.enginePath()), kEmptyPath);
    EXPECT_EQ(unzip(writeArchive(m_dir, "page.zip", bytesOf("<html>404 Not Found</html>"))),
              kNotAZipArchive);
    // A well-formed archive stored under this name is refused all the same.
    EXPECT_EQ(unzip(writeArchive(m_dir, "setup.exe.zip", buildZip({storedEntry("a", "a")}))),
              kNotAZipArchive);
    EXPECT_EQ(unzip(m_dir.enginePath()), kNotAZipArchive); // a directory
    EXPECT_TRUE(extracted().empty());
}

// kBadCentralDirectory when the end record leads to no usable directory, or when the archive is
// cut off before it.
TEST_F(UnzipArchiveTest, AnUnusableCentralDirectoryGivesMinus9)
{
    const CraftedEntry a = storedEntry("a.txt", "a");
    // The end record declares no entries and no directory bytes, at an offset that is the record's
    // own start, right after 30 zero bytes.
    Bytes pointsAtEnd = localHeader(a);
    append(pointsAtEnd, a.data);
    append(pointsAtEnd, Bytes(30, 0));
    append(pointsAtEnd, endRecord(0, 0, static_cast<std::uint32_t>(pointsAtEnd.size())));
    EXPECT_EQ(unzip(archiveBytes(pointsAtEnd)), kBadCentralDirectory);

    Bytes truncated = buildZip({a, storedEntry("b.txt", std::string(3000, 'b'))});
    // A cut at 1000 bytes falls inside b.txt's 3000 bytes, so the directory and the end record are
    // lost.
    truncated.resize(1000);
    EXPECT_EQ(unzip(archiveBytes(truncated)), kBadCentralDirectory);
    EXPECT_TRUE(extracted().empty());
}

TEST_F(UnzipArchiveTest, ExtractsNestedPathsAndDirectoryEntries)
{
    const std::string zip = archive({
        directoryEntry("bases/"),
        storedEntry("sub/dir/file.vdb", "nested"),
        deflatedEntry("bases/daily.avc", "daily database"),
        storedEntry("empty.txt", ""),
    });
    // The result of 4 counts the directory entry along with the three files. The parents created
    // for nested paths, sub and sub/dir, are not counted.
    EXPECT_EQ(UnzipArchive(zip, m_dir.path().string() + "/out"),
              4); // "/" separators, no trailing one
    EXPECT_EQ(extracted(), (std::vector<std::string>{"bases", "bases/daily.avc", "empty.txt", "sub",
                                                     "sub/dir", "sub/dir/file.vdb"}));
    EXPECT_EQ(readFile(out("sub/dir/file.vdb")), "nested");
    EXPECT_EQ(readFile(out("bases/daily.avc")), "daily database");
    EXPECT_EQ(readFile(out("empty.txt")), "");
}

TEST_F(UnzipArchiveTest, StoredMembersAroundTheWindowSize)
{
    std::vector<CraftedEntry> entries;
    // The sizes sit around 32768, with 0 and 100000 added, to check copying across buffer
    // boundaries.
    for (const std::size_t size : {0u, 1u, 32767u, 32768u, 32769u, 100000u}) {
        std::string content(size, '\0');
        // The pattern k * 7 + k / 251 changes from byte to byte and drifts every 251 bytes, so a
        // block copied to the wrong place does not match.
        for (std::size_t k = 0; k < size; ++k)
            content[k] = static_cast<char>(k * 7 + k / 251);
        entries.push_back(storedEntry("s" + std::to_string(size), content));
    }
    // All 6 members count, the empty one included.
    EXPECT_EQ(unzip(archive(entries)), 6);
    for (const CraftedEntry& e : entries)
        EXPECT_EQ(bytesOf(readFile(out(e.name))), e.data) << e.name;
}

// Masks match the whole stored path without regard to case, with a backslash matching the path
// separator. "*.*" matches names without a dot as well, and "?" matches a single character.
// Parents created for selected members appear on disk but do not count.
TEST_F(UnzipArchiveTest, MasksSelectMembersByTheirWholePath)
{
    const std::string zip = archive({storedEntry("main.vdb", "1"), storedEntry("main.vdb.bak", "2"),
                                     storedEntry("bases/x.vdb", "3"), storedEntry("README", "4")});
    struct Case
    {
        std::string mask;
        std::int32_t count;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"", 4, {"README", "bases", "bases/x.vdb", "main.vdb", "main.vdb.bak"}},
        {"*.*", 4, {"README", "bases", "bases/x.vdb", "main.vdb", "main.vdb.bak"}},
        {"*.VDB", 2, {"bases", "bases/x.vdb", "main.vdb"}},
        {"BASES\\*", 1, {"bases", "bases/x.vdb"}},
        {"read?e", 1, {"README"}},
        {"*.zip", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Each case starts from an empty target.
        fs::remove_all(out());
        EXPECT_EQ(unzip(zip, c.mask), c.count);
        EXPECT_EQ(extracted(), c.files);
    }
}

// Of the 13 members, only the three under safe/ may land. The tree of the whole temporary
// directory shows that nothing appeared outside out/.
TEST_F(UnzipArchiveTest, MembersThatWouldLeaveTheTargetAreSkipped)
{
    const std::string zip = archive({
        storedEntry("../evil.txt", "x"),
        storedEntry("safe/../../evil2.txt", "x"),
        storedEntry("/etc/evil3.txt", "x"),
        storedEntry("C:/evil4.txt", "x"),
        storedEntry("c:evil5.txt", "x"),
        storedEntry(".../evil6.txt", "x"),
        storedEntry("safe/.. /evil7.txt", "x"),
        storedEntry(". ./evil8.txt", "x"),
        // Named like the extractor's own temporary files, which the next run would remove.
        storedEntry("KVO1.VDB.kavor-tmp-12-3", "x"),
        storedEntry("tmp.kavor-tmp-1-2/evil9.txt", "x"),
        storedEntry("safe/ok.txt", "ok"),
        storedEntry("safe/..name", "dots inside a name are fine"),
        storedEntry("safe/A.kavor-tmp-x", "a name near that pattern is fine"),
    });
    // Refused names are skipped, not fatal: the walk goes on and returns 3.
    EXPECT_EQ(unzip(zip), 3);
    EXPECT_EQ(extracted(), (std::vector<std::string>{"safe", "safe/..name", "safe/A.kavor-tmp-x",
                                                     "safe/ok.txt"}));
    EXPECT_EQ(treeOf(m_dir.path()),
              (std::vector<std::string>{"out", "out/safe", "out/safe/..name",
                                        "out/safe/A.kavor-tmp-x", "out/safe/ok.txt", "test.zip"}));
}

// One archive gives the same files on every system: a name that Windows would refuse, read as
// a device, or change (a trailing dot or blank dropped, a ":" taken for a stream) is skipped here
// too, and so is one that could not be shown or stored safely anywhere.
TEST_F(UnzipArchiveTest, MembersNamedAsSomeSystemWouldNotTakeThemAreSkipped)
{
    // Device names with any case or extension, and in any path component. Also a ":" anywhere, a
    // trailing dot or blank on any component, characters Windows forbids, control bytes, and
    // components longer than 255 bytes.
    const std::vector<std::string> refused = {
        "CON",
        "con.txt",
        "bases/aux.tar.gz",
        "COM1.VDB",
        "lpt9",
        "LPT0.vdb",
        "CONIN$",
        "CONOUT$.vdb",
        "NUL .vdb",
        "Prn/inside.vdb",
        "a:b.vdb",
        "sub:x/y.vdb",
        "KVO.VDB:stream",
        "name.",
        "name ",
        "dir./x.vdb",
        "dir /x.vdb",
        "a<b.vdb",
        "a>b.vdb",
        "a\"b.vdb",
        "a|b.vdb",
        "a?b.vdb",
        "a*b.vdb",
        "a\x01"
        "b.vdb",
        "a\x7F.vdb",
        "line\nfeed.vdb",
        "\x1B[2J.vdb",
        std::string(256, 'n'),
        "d/" + std::string(256, 'n'),
    };
    std::vector<CraftedEntry> entries;
    for (const std::string& name : refused)
        entries.push_back(storedEntry(name, "refused"));
    // Bit 11 (0x0800) marks the name as UTF-8. Under that flag the superscript name must still be
    // treated as a device name, and bytes that are not UTF-8 must be refused.
    CraftedEntry utf8Device = storedEntry("COM\xC2\xB9", "COM1 in superscript");
    utf8Device.flags = 0x0800;
    CraftedEntry notUtf8 = storedEntry("\xFF\xFE.vdb", "no UTF-8 at all");
    notUtf8.flags = 0x0800;
    entries.push_back(utf8Device);
    entries.push_back(notUtf8);
    // Near misses that must pass: longer words that start with a device name, COM10, a device name
    // inside a word, a dot inside a directory name, and a name of exactly 255 bytes.
    const std::vector<std::string> accepted = {"CONSOLE.VDB", "COM10.VDB", "xcon.vdb",
                                               "dir.d/ok.vdb", std::string(255, 'l')};
    for (const std::string& name : accepted)
        entries.push_back(storedEntry(name, "accepted"));

    EXPECT_EQ(unzip(archive(entries)), static_cast<std::int32_t>(accepted.size()));
    EXPECT_EQ(extracted(),
              (std::vector<std::string>{"COM10.VDB", "CONSOLE.VDB", "dir.d", "dir.d/ok.vdb",
                                        std::string(255, 'l'), "xcon.vdb"}));
    EXPECT_EQ(treeOf(m_dir.path()).size(), extracted().size() + 2); // and out/, test.zip
}

// With bit 11 the name is read as UTF-8. Without it the bytes are read as CP866 and written out in
// UTF-8.
TEST_F(UnzipArchiveTest, Utf8FlagDecidesHowNamesAreRead)
{
    CraftedEntry utf8 = storedEntry("Документы/тест.txt", "utf-8");
    utf8.flags = 0x0800;
    // "Привет.txt" in CP866.
    const CraftedEntry oem = storedEntry("\x8F\xE0\xA8\xA2\xA5\xE2.txt", "cp866");
    // The same UTF-8 bytes without the flag are CP866 text: "╤В╨╡╤Б╤В", with box-drawing signs
    // that CP1251 cannot hold. Each becomes "_" ("?" would be no file name on Windows), and the
    // member is extracted under that name on every system; so is one with "─" and "√".
    const CraftedEntry unflagged = storedEntry("тест", "unflagged");
    const CraftedEntry signs = storedEntry("a\xC4\xC4"
                                           "b\xFB.vdb",
                                           "signs");
    // None of the four is refused for its name.
    EXPECT_EQ(unzip(archive({utf8, oem, unflagged, signs})), 4);
    EXPECT_EQ(readFile(out("Документы/тест.txt")), "utf-8");
    EXPECT_EQ(readFile(out("Привет.txt")), "cp866");
    EXPECT_EQ(readFile(out("_В___Б_В")), "unflagged");
    EXPECT_EQ(readFile(out("a__b_.vdb")), "signs");
    EXPECT_EQ(extracted(), (std::vector<std::string>{"_В___Б_В", "a__b_.vdb", "Документы",
                                                     "Документы/тест.txt", "Привет.txt"}));
}

// Existing files are replaced even when read-only. A member's read-only bit is applied to files
// from the default host, but not to a directory or to a member from another host.
TEST_F(UnzipArchiveTest, ReplacesExistingFilesReadOnlyOnesIncluded)
{
    fs::create_directories(out());
    writeFile(out("plain.vdb"), "old plain");
    writeFile(out("locked.vdb"), "old locked");
    // The old file is made read-only. It must be writable afterwards, so the replacement does not
    // keep the old permissions.
    fs::permissions(out("locked.vdb"), fs::perms::owner_read | fs::perms::group_read);
    CraftedEntry readOnly = storedEntry("ro.vdb", "read-only member");
    readOnly.externalAttributes = 0x21; // MS-DOS: read-only, archive
    CraftedEntry unixReadOnly = storedEntry("unix.vdb", "made elsewhere");
    // Host 3 is Unix in the ZIP format, so the low attribute byte is not read as MS-DOS flags.
    unixReadOnly.hostSystem = 3;
    unixReadOnly.externalAttributes = 0x01;
    CraftedEntry readOnlyDir = directoryEntry("rodir/");
    // 0x11 is directory plus read-only under MS-DOS.
    readOnlyDir.externalAttributes = 0x11;

    EXPECT_EQ(unzip(archive({storedEntry("plain.vdb", "new plain"),
                             storedEntry("locked.vdb", "new locked"), readOnly, unixReadOnly,
                             readOnlyDir, storedEntry("rodir/inside.vdb", "inside")})),
              6);
    EXPECT_EQ(readFile(out("plain.vdb")), "new plain");
    EXPECT_EQ(readFile(out("locked.vdb")), "new locked");
    const auto writable = [](const fs::path& p) {
        return (fs::status(p).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    EXPECT_FALSE(writable(out("ro.vdb")));
    EXPECT_TRUE(writable(out("unix.vdb"))); // attributes of other hosts mean nothing
    EXPECT_TRUE(writable(out("locked.vdb")));
    EXPECT_TRUE(writable(out("rodir"))); // a directory stays usable
    EXPECT_EQ(readFile(out("rodir/inside.vdb")), "inside");
}

// A good first member comes before a base.vdb that fails in one of three ways: a wrong CRC,
// undecodable data, or a broken local header signature. Each ends the call with kInvalidData.
// first.txt stays, the old base.vdb keeps its contents, and no partial file is left beside them.
TEST_F(UnzipArchiveTest, AFailingMemberKeepsTheEarlierFileAndEndsTheCall)
{
    CraftedEntry badCrc = storedEntry("base.vdb", "new contents");
    // Flipping the lowest bit makes the check after the data fail, although the data themselves
    // are fine.
    badCrc.crc ^= 1;
    CraftedEntry badData = rawEntry("base.vdb", 8, Bytes{0xFF, 0xFF, 0xFF}, "x"); // block type 3
    CraftedEntry badHeader = storedEntry("base.vdb", "x");
    struct Case
    {
        const char* what;
        Bytes zip;
        std::int32_t expected;
    };
    Bytes movedHeader = buildZip({storedEntry("first.txt", "1"), badHeader});
    // The first header plus its one data byte put the second local header at exactly this offset,
    // so its leading "P" is cleared.
    movedHeader[localHeader(storedEntry("first.txt", "1")).size() + 1] =
        0; // second "PK\3\4" broken
    std::vector<Case> cases;
    cases.push_back({"crc", buildZip({storedEntry("first.txt", "1"), badCrc}), kInvalidData});
    cases.push_back({"data", buildZip({storedEntry("first.txt", "1"), badData}), kInvalidData});
    cases.push_back({"header", movedHeader, kInvalidData});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out());
        fs::create_directories(out());
        writeFile(out("base.vdb"), "old contents");
        EXPECT_EQ(unzip(archiveBytes(c.zip)), c.expected);
        EXPECT_EQ(readFile(out("base.vdb")), "old contents");
        EXPECT_EQ(extracted(), (std::vector<std::string>{"base.vdb", "first.txt"}));
    }
}

TEST_F(UnzipArchiveTest, TruncatedMemberDataGivePrematureEnd)
{
    // The second member's deflate data are cut short by its declared compressed size: the
    // reader stops there, inside a stored block, and the first member stays extracted.
    const std::string content(5000, 'z');
    CraftedEntry second = rawEntry("second.txt", 8, storedBlockStream(content), content);
    // 2000 of the 5005 bytes the stored block takes: 1 header byte, 4 bytes of LEN and NLEN, and
    // 5000 bytes of content.
    second.compressedSize = 2000;
    EXPECT_EQ(unzip(archive({storedEntry("first.txt", "first"), second})), kPrematureEnd);
    EXPECT_EQ(extracted(), std::vector<std::string>{"first.txt"});
}

// What each bound refuses, and that the refusal leaves the target as it was: an earlier file of
// the refused member's name keeps its contents, and no other file appears. Each of these
// archives wrote gigabytes or ran for seconds before the sizes it declares were held to.
TEST_F(UnzipArchiveTest, ExtractionIsBoundedByWhatTheArchiveDeclares)
{
    struct Case
    {
        const char* what;
        Bytes zip;
        std::int32_t expected;
        std::vector<std::string> extractedBefore; // members that were sound, before the refused one
    };
    std::vector<Case> cases;

    {
        // Five shrunk bytes, 400 bytes declared, and a local header that announces 0x80000105
        // compressed bytes: Unshrink would decode 2 GiB of filler.
        CraftedEntry e =
            rawEntry("base.vdb", 1, ShrinkWriter().text("abcd").bytes(), std::string(400, 'a'));
        // The central directory keeps the true 5 bytes, while the local header alone claims the
        // large size.
        e.localCompressedSize = 0x80000105;
        Bytes zip = buildZip({e}, std::string(258, 'c'));
        // Both sizes are checked, so the case stays as small as its description says.
        EXPECT_EQ(e.data.size(), 5u);
        EXPECT_EQ(zip.size(), 377u);
        cases.push_back({"local header announcing 2 GiB of shrunk data", zip, kInvalidData, {}});
    }
    {
        CraftedEntry e = deflatedEntry("base.vdb", "new");
        // The local header claims one byte more than the central directory, and that mismatch
        // alone is enough to refuse the member.
        e.localUncompressedSize = e.uncompressedSize + 1;
        cases.push_back({"local uncompressed size differs", buildZip({e}), kInvalidData, {}});
    }
    // INT32_MAX, just past it, and UINT32_MAX: each is larger than the archive.
    for (const std::uint32_t size : {0x7FFFFFFFu, 0x80000105u, 0xFFFFFFFFu}) {
        CraftedEntry e = storedEntry("base.vdb", "new");
        e.compressedSize = size;
        cases.push_back({"compressed size beyond the archive", buildZip({e}), kInvalidData, {}});
    }
    {
        CraftedEntry e = deflatedEntry("base.vdb", "new");
        // The declared data now run 10 bytes past the real ones, into the start of the directory.
        e.compressedSize += 10;
        cases.push_back(
            {"data reaching into the central directory", buildZip({e}), kInvalidData, {}});
    }
    {
        // The second member's local header and data stand behind the end record.
        const CraftedEntry first = storedEntry("first.txt", "first");
        const CraftedEntry second = storedEntry("base.vdb", "new");
        Bytes zip = localHeader(first);
        append(zip, first.data);
        const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
        // Where the second local header will start: after the directory's two 46-byte fixed
        // headers with their names, and after the 22-byte end record. The size check below
        // confirms it.
        const auto secondOffset = static_cast<std::uint32_t>(
            directoryOffset + 2 * 46 + first.name.size() + second.name.size() + 22);
        Bytes directory = centralEntry(first, 0);
        append(directory, centralEntry(second, secondOffset));
        append(zip, directory);
        append(zip, endRecord(2, static_cast<std::uint32_t>(directory.size()), directoryOffset));
        EXPECT_EQ(zip.size(), secondOffset);
        append(zip, localHeader(second));
        append(zip, second.data);
        cases.push_back({"data behind the central directory", zip, kInvalidData, {"first.txt"}});
    }
    {
        // 4 MB of zeros from 26 KB of deflate data, where the directory declares 1000 bytes.
        CraftedEntry e = rawEntry("base.vdb", 8, zerosStream(4 << 20), std::string(1000, '\0'));
        // Each match gives 258 bytes for 13 bits, so 4 MiB needs about 16,260 matches, roughly 26
        // KB of data, against 1000 bytes declared.
        cases.push_back({"output beyond the declared size", buildZip({e}), kInvalidData, {}});
        // Bit 3 (0x0008) says the sizes follow the data. With the local sizes at zero, the central
        // directory's 1000 bytes are the only bound left.
        e.flags = 0x0008;
        e.localCompressedSize = 0;
        e.localUncompressedSize = 0;
        cases.push_back({"output beyond the directory's size, sizes after the data",
                         buildZip({e}),
                         kInvalidData,
                         {}});
    }
    {
        const std::string content(5000, 'z');
        // A compressed size of 2000 ends the input inside the stored block, so this case gives
        // kPrematureEnd rather than kInvalidData.
        CraftedEntry e = rawEntry("base.vdb", 8, storedBlockStream(content), content);
        e.compressedSize = 2000;
        e.flags = 0x0008;
        e.localCompressedSize = 0;
        e.localUncompressedSize = 0;
        cases.push_back({"input beyond the directory's size, sizes after the data",
                         buildZip({e}),
                         kPrematureEnd,
                         {}});
    }
    {
        // Two directory entries share one local header and its data.
        const CraftedEntry first = deflatedEntry("first.txt", "shared");
        // The same data and local header offset 0 under another name. The second directory entry
        // must be refused after first.txt is extracted.
        CraftedEntry again = first;
        again.name = "base.vdb";
        Bytes zip = localHeader(first);
        append(zip, first.data);
        const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
        Bytes directory = centralEntry(first, 0);
        append(directory, centralEntry(again, 0));
        append(zip, directory);
        append(zip, endRecord(2, static_cast<std::uint32_t>(directory.size()), directoryOffset));
        cases.push_back({"two members of one local header", zip, kInvalidData, {"first.txt"}});
    }
    {
        // A member's local header lies inside the data of the member before it.
        const CraftedEntry inner = storedEntry("base.vdb", "new");
        Bytes innerRecord = localHeader(inner);
        append(innerRecord, inner.data);
        // The outer member stores inner's header and data as its content, so the inner directory
        // entry points inside outer's data, just past outer's header.
        const CraftedEntry outer = rawEntry("first.txt", 0, innerRecord, textOf(innerRecord));
        Bytes zip = localHeader(outer);
        append(zip, outer.data);
        const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
        Bytes directory = centralEntry(outer, 0);
        append(directory,
               centralEntry(inner, static_cast<std::uint32_t>(localHeader(outer).size())));
        append(zip, directory);
        append(zip, endRecord(2, static_cast<std::uint32_t>(directory.size()), directoryOffset));
        cases.push_back({"a member inside another's data", zip, kInvalidData, {"first.txt"}});
    }

    // Every case starts with an old base.vdb, which must come through unchanged beside the members
    // listed as extracted before the refusal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out());
        fs::create_directories(out());
        writeFile(out("base.vdb"), "old contents");
        const std::string zip = archiveBytes(c.zip);
        std::int32_t result = 0;
        {
            // Files far below what the unbounded extraction wrote: a write beyond the limit
            // fails (kOutputFailed), so each case shows that the work stopped early. (Windows
            // has no such limit; there the results and files alone show it.)
#ifndef _WIN32
            FileSizeLimit limit(1 << 20);
#endif
            result = unzip(zip);
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(readFile(out("base.vdb")), "old contents");
        std::vector<std::string> files = c.extractedBefore;
        // "base.vdb" sorts before "first.txt", so it goes at the front of the expected list.
        files.insert(files.begin(), "base.vdb");
        EXPECT_EQ(extracted(), files);
    }
}

// The directory puts the local header at offset 1000000, far past the end of a file of a few dozen
// bytes.
TEST_F(UnzipArchiveTest, LocalHeaderBeyondTheEndOfTheArchive)
{
    const CraftedEntry a = storedEntry("a.txt", "a");
    Bytes zip = localHeader(a);
    append(zip, a.data);
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    const Bytes directory = centralEntry(a, 1000000);
    append(zip, directory);
    append(zip, endRecord(1, static_cast<std::uint32_t>(directory.size()), directoryOffset));
    EXPECT_EQ(unzip(archiveBytes(zip)), kPrematureEnd);
}

// Bit 3 and a zero local compressed size leave the member to find its own end. The deflated member
// extracts. The stored one has no end marker in its data, and the test expects it to end the walk
// with kPrematureEnd.
TEST_F(UnzipArchiveTest, DataDescriptorsWorkForDeflateButNotForStoredMembers)
{
    CraftedEntry deflated = deflatedEntry("deflated.txt", "sizes follow the data");
    deflated.flags = 0x0008;
    deflated.localCompressedSize = 0;
    CraftedEntry stored = storedEntry("stored.txt", "sizes follow the data");
    stored.flags = 0x0008;
    stored.localCompressedSize = 0;
    EXPECT_EQ(unzip(archive({deflated, stored})), kPrematureEnd);
    EXPECT_EQ(extracted(), std::vector<std::string>{"deflated.txt"});
    EXPECT_EQ(readFile(out("deflated.txt")), "sizes follow the data");
}

// The result is the count extracted before the first unsupported member, and members after it are
// not tried: "4" never appears in the first case.
TEST_F(UnzipArchiveTest, UnsupportedMembersEndTheWalkWithTheCountSoFar)
{
    CraftedEntry method9 = storedEntry("third.txt", "x");
    method9.method = 9;
    CraftedEntry encrypted = storedEntry("secret.txt", "x");
    encrypted.flags = 0x0001;
    const CraftedEntry overrun = rawEntry("overrun.txt", 8, repeatOverrunStream(), "");
    struct Case
    {
        const char* what;
        std::vector<CraftedEntry> entries;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"method 9 third",
         {storedEntry("1", "1"), storedEntry("2", "2"), method9, storedEntry("4", "4")},
         2},
        {"encrypted first", {encrypted, storedEntry("2", "2")}, 0},
        {"inflate result 1", {storedEntry("1", "1"), overrun, storedEntry("3", "3")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out());
        EXPECT_EQ(unzip(archive(c.entries)), c.expected);
        EXPECT_EQ(extracted().size(), static_cast<std::size_t>(c.expected));
    }
}

// MemberExtractor is called directly. A member with both an unknown method and the encryption flag
// gets kUnsupportedMethod, and the encryption flag alone gives kEncrypted.
TEST_F(UnzipArchiveTest, TheMethodIsCheckedBeforeEncryption)
{
    CraftedEntry both = storedEntry("both.txt", "x");
    both.method = 9;
    both.flags = 0x0001;
    CraftedEntry encrypted = storedEntry("enc.txt", "x");
    encrypted.flags = 0x0001;
    const std::string zip = archive({both, encrypted});
    MemberExtractor extractor(platform::toOsPath(zip));
    // With no offset set, the job reads the first member, both.txt.
    MemberJob job;
    job.outputPath = out("both.txt");
    EXPECT_EQ(extractor.ExtractMember(job), kUnsupportedMethod);
    // Skips both.txt's header and its one data byte to reach enc.txt's header.
    job.localHeaderOffset = static_cast<std::uint32_t>(localHeader(both).size() + both.data.size());
    EXPECT_EQ(extractor.ExtractMember(job), kEncrypted);
    // Neither refusal creates the output directory.
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(UnzipArchiveTest, OutputThatCannotBePlacedEndsTheCallAndSaysWhy)
{
    // The fourth argument asks for the member name, the output path and the kind of failure when
    // writing fails.
    const auto unzipSayingWhy = [&](const std::string& zip, OutputFailure& failure) {
        return UnzipArchive(zip, m_dir.enginePath() + "\\out", "", &failure);
    };
    // "blocker" is a file where the next member needs a directory.
    OutputFailure failure;
    EXPECT_EQ(
        unzipSayingWhy(archive({storedEntry("blocker", "file"), storedEntry("blocker/x.txt", "x"),
                                storedEntry("later.txt", "never")}),
                       failure),
        kOutputFailed);
    EXPECT_EQ(extracted(), std::vector<std::string>{"blocker"});
    // The member is reported with backslash separators, not in the form stored in the archive.
    EXPECT_EQ(failure.member, "blocker\\x.txt");
    EXPECT_EQ(failure.path, out("blocker/x.txt"));
    EXPECT_EQ(failure.failure, platform::FileFailure::PathBlocked);

    // A non-empty directory stands where the file must go: the rename fails.
    fs::remove_all(out());
    fs::create_directories(out("taken"));
    writeFile(out("taken/keep"), "keep");
    // Reset, so a value left from the previous case cannot satisfy the checks.
    failure = {};
    EXPECT_EQ(unzipSayingWhy(
                  archive({storedEntry("taken", "x"), storedEntry("later.txt", "never")}), failure),
              kOutputFailed);
    EXPECT_EQ(extracted(), (std::vector<std::string>{"taken", "taken/keep"}));
    EXPECT_EQ(failure.member, "taken");
    EXPECT_EQ(failure.failure, platform::FileFailure::PathBlocked);

    // A directory entry whose name a file holds.
    fs::remove_all(out());
    fs::create_directories(out());
    writeFile(out("dir"), "file");
    failure = {};
    // The file "dir" stays, and later.txt is never reached.
    EXPECT_EQ(unzipSayingWhy(archive({directoryEntry("dir/"), storedEntry("later.txt", "never")}),
                             failure),
              kOutputFailed);
    EXPECT_EQ(failure.failure, platform::FileFailure::PathBlocked);
}

TEST_F(UnzipArchiveTest, AFailedWriteKeepsTheEarlierFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit to make writes fail as on a full disk";
#else
    fs::create_directories(out());
    writeFile(out("big.vdb"), "old");
    const std::string zip = archive({storedEntry("small.vdb", "small"),
                                     storedEntry("big.vdb", std::string(300000, 'b')),
                                     storedEntry("later.vdb", "never")});
    std::int32_t result = 0;
    OutputFailure failure;
    {
        // Caps the files this process writes at 10000 bytes, so the 300000 bytes of big.vdb fail
        // as TooLarge while small.vdb fits.
        FileSizeLimit limit(10000);
        result = UnzipArchive(zip, m_dir.enginePath() + "\\out", "", &failure);
    }
    EXPECT_EQ(result, kOutputFailed);
    EXPECT_EQ(failure.member, "big.vdb");
    EXPECT_EQ(failure.failure, platform::FileFailure::TooLarge);
    // The old big.vdb survives, and later.vdb is never tried.
    EXPECT_EQ(readFile(out("big.vdb")), "old");
    EXPECT_EQ(extracted(), (std::vector<std::string>{"big.vdb", "small.vdb"}));

    // The same on a disk that fills up.
    const auto full = testing_support::runWithSmallDisk(out(), 128 * 1024, [&] {
        // Reports the code, the member, the described failure and the number of entries then under
        // out/, as one string checked below.
        OutputFailure onFullDisk;
        const std::int32_t code = UnzipArchive(zip, m_dir.enginePath() + "\\out", "", &onFullDisk);
        return std::to_string(code) + " " + onFullDisk.member + " " +
               std::string(platform::describe(onFullDisk.failure)) + " " +
               std::to_string(treeOf(out()).size());
    });
    // runWithSmallDisk may give no result, and then this half is not checked.
    if (full) {
        EXPECT_EQ(*full, std::to_string(kOutputFailed) + " big.vdb Disk full 1");
    }
#endif
}

// What the central directory declares bounds what extraction writes, so it is known up front.
TEST_F(UnzipArchiveTest, TheDeclaredSizeIsTheSumOfTheMembers)
{
    // Directory entries add nothing: 1000 + 234 = 1234.
    EXPECT_EQ(DeclaredUnpackedSize(
                  archive({storedEntry("a.vdb", std::string(1000, 'a')),
                           deflatedEntry("b.vdb", std::string(234, 'b')), directoryEntry("dir/")})),
              1234u);
    EXPECT_EQ(DeclaredUnpackedSize(writeArchive(m_dir, "page.zip", bytesOf("<html></html>"))),
              std::nullopt);
    Bytes noDirectory = buildZip({storedEntry("a.vdb", "a")});
    // Dropping the 22-byte end record leaves no directory to find.
    noDirectory.resize(noDirectory.size() - 22);
    EXPECT_EQ(DeclaredUnpackedSize(archiveBytes(noDirectory)), std::nullopt);
    EXPECT_EQ(DeclaredUnpackedSize(""), std::nullopt);
}

// The members of an unpacked archive are in place until one of them is missing, of another
// size or of other contents; a skipped name never counts, and the walk ends where extraction's
// does. Nothing is written either way.
TEST_F(UnzipArchiveTest, MembersInPlaceTellsWhetherUnpackingWouldChangeAnything)
{
    CraftedEntry method9 = storedEntry("after.vdb", "never extracted");
    method9.method = 9;
    const std::string path =
        archive({storedEntry("a.vdb", std::string(1000, 'a')), directoryEntry("sub/"),
                 deflatedEntry("sub/b.vdb", "bbbb"), storedEntry("../outside.vdb", "skipped"),
                 method9, storedEntry("later.vdb", "after the end of the walk")});
    const std::string target = m_dir.enginePath() + "\\out";
    EXPECT_FALSE(MembersInPlace(path, target)) << "nothing unpacked yet";
    // 3 entries: a.vdb, sub/ and sub/b.vdb. ../outside.vdb is skipped, and the method 9 member
    // ends the walk before later.vdb.
    ASSERT_EQ(unzip(path), 3);
    const std::vector<std::string> unpacked = extracted();
    EXPECT_TRUE(MembersInPlace(path, target));

    // Each change must make MembersInPlace false. Extracting again then restores the tree, so the
    // next change starts from a whole one.
    const auto damage = [&](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        change();
        EXPECT_FALSE(MembersInPlace(path, target));
        ASSERT_EQ(unzip(path), 3);
        EXPECT_TRUE(MembersInPlace(path, target));
    };
    damage("deleted", [&] { fs::remove(out("sub/b.vdb")); });
    damage("same size, other bytes", [&] { writeFile(out("a.vdb"), std::string(1000, 'x')); });
    damage("cut short", [&] { writeFile(out("sub/b.vdb"), "bbb"); });
    damage("longer", [&] { writeFile(out("sub/b.vdb"), "bbbbb"); });
    damage("directory gone", [&] { fs::remove_all(out("sub")); });
    // After all the repairs, the tree is the same as after the first extraction.
    EXPECT_EQ(extracted(), unpacked);

    // A non-archive, an empty archive path and an empty target all give false.
    EXPECT_FALSE(MembersInPlace(writeArchive(m_dir, "page.zip", bytesOf("<html></html>")), target));
    EXPECT_FALSE(MembersInPlace("", target));
    EXPECT_FALSE(MembersInPlace(path, ""));
}

// kCannotReopenArchive when the archive can be opened for its directory but not a second time for
// the members.
TEST_F(UnzipArchiveTest, AnArchiveThatCannotBeOpenedAgainGivesMinus14)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no descriptor limit to make the second opening fail";
#else
    const std::string zip = archive({storedEntry("a.txt", "a")});
    const std::string target = m_dir.enginePath() + "\\out";
    // In a child: the descriptor limit leaves room for the directory walk's file only.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The two opens take the lowest free descriptor numbers. Once both are closed, a limit
        // equal to second leaves only first's number free below it, so exactly one open succeeds.
        const int first = open("/dev/null", O_RDONLY);
        const int second = open("/dev/null", O_RDONLY);
        close(first);
        close(second);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(second);
        setrlimit(RLIMIT_NOFILE, &limit);
        const std::int32_t result = UnzipArchive(zip, target);
        // The child reports through its exit status. _exit skips atexit handlers and the test
        // framework's state inherited from the parent.
        _exit(result == kCannotReopenArchive ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child extracted nothing.
    EXPECT_FALSE(fs::exists(out("a.txt")));
#endif
}

TEST_F(UnzipArchiveTest, OutputPathsLongerThan259CharactersWork)
{
    // 118 + 1 + 118 + 1 + 15 + 4 = 257 bytes of member name. Under the temporary directory the
    // full path goes past 259 characters, the classic Windows path limit.
    const std::string deep = std::string(118, 'd') + "/" + std::string(118, 'e') + "/";
    const std::string name = deep + std::string(15, 'f') + ".vdb";
    ASSERT_LE(name.size(), 259u);
    EXPECT_EQ(unzip(archive({storedEntry(name, "deep")})), 1);
    EXPECT_GT(out(name).string().size(), 259u);
    EXPECT_EQ(readFile(out(name)), "deep");
}

// A directory far larger than the window the extractor reads it through (a few MB, as 65,535
// entries with long names make) still extracts whole.
TEST_F(UnzipArchiveTest, ADirectoryOfManyWindowsExtractsEveryMember)
{
    // 600 entries, each with a central comment of 10000 bytes or more, make a directory of over 6
    // MB.
    std::vector<CraftedEntry> entries;
    for (int i = 0; i < 600; ++i) {
        entries.push_back(storedEntry(
            "d" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".vdb", std::to_string(i)));
        entries.back().centralComment.assign(10000 + i, 'c');
    }
    EXPECT_EQ(unzip(archive(entries)), 600);
    EXPECT_EQ(readFile(out("d0/m0.vdb")), "0");
    EXPECT_EQ(readFile(out("d5/m299.vdb")), "299");
    EXPECT_EQ(readFile(out("d4/m599.vdb")), "599");
}

#ifndef _WIN32
// An end record at the end of a 512 MiB file that places the central directory at offset 0:
// the extractor reads a window of it, finds no directory entry there and refuses the archive,
// never holding the half gigabyte the record claims.
TEST(KavorUnzipTool, ADirectoryClaimingTheWholeArchiveCostsNoMoreMemoryThanAnHonestOne)
{
    TempDir dir;
    const fs::path zip = dir.path() / "claims.zip";
    constexpr off_t kArchiveSize = off_t{512} << 20;
    Bytes head = localHeader(storedEntry("a.vdb", "a"));
    // The record claims a directory of 512 MiB minus 22 bytes starting at offset 0, which is
    // everything in front of the record.
    const Bytes end = endRecord(1, static_cast<std::uint32_t>(kArchiveSize - 22), 0);
    {
        // Sparse: the test needs the size, not the disk.
        const int fd = open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only the local header and the 22-byte end record are written. The space between them
        // holds no data.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(pwrite(fd, end.data(), end.size(), kArchiveSize - 22), 22);
        close(fd);
    }
    const ProcessResult claims =
        runProcess(KAVOR_UNZIP_TOOL, {zip.string(), (dir.path() / "out").string()});
    // The tool prints the negative code and exits with 1.
    EXPECT_EQ(claims.status, 1);
    EXPECT_EQ(claims.output, std::to_string(kBadCentralDirectory) + "\n");
    // The child's peak resident memory must stay under 64 MiB, far below the 512 MiB the record
    // claims.
    EXPECT_LT(claims.peakResidentKiB, 64 * 1024) << "peak resident memory in KiB";

    // An honest archive for comparison: the same order of memory.
    writeArchive(dir, "honest.zip", buildZip({storedEntry("a.vdb", "a")}));
    const ProcessResult honest = runProcess(
        KAVOR_UNZIP_TOOL, {(dir.path() / "honest.zip").string(), (dir.path() / "out").string()});
    EXPECT_EQ(honest.status, 0);
    // Within 1 MiB of what an honest archive needs.
    EXPECT_LT(claims.peakResidentKiB, honest.peakResidentKiB + 1024)
        << "KiB; an honest archive takes " << honest.peakResidentKiB;
}
#else
TEST(KavorUnzipTool, ADirectoryClaimingTheWholeArchiveCostsNoMoreMemoryThanAnHonestOne)
{
    GTEST_SKIP() << "a sparse file of 512 MiB needs the POSIX calls";
}
#endif

// The tool prints the result followed by a newline. It exits 0 for any count, 0 included, and 1
// for a negative code, as -12 for a missing archive shows.
TEST(KavorUnzipTool, PrintsTheResultAndExitsByItsSign)
{
    TempDir dir;
    writeArchive(dir, "t.zip", buildZip({storedEntry("a.txt", "a")}));
    const std::string zip = (dir.path() / "t.zip").string();
    const auto run = [&](const std::vector<std::string>& arguments) {
        ProcessResult result = runProcess(KAVOR_UNZIP_TOOL, arguments);
        std::erase(result.output, '\r'); // the text mode of Windows' C runtime
        return std::make_pair(result.status, result.output);
    };
    EXPECT_EQ(run({zip, (dir.path() / "out").string()}), std::make_pair(0, std::string("1\n")));
    EXPECT_EQ(readFile(dir.path() / "out" / "a.txt"), "a");
    EXPECT_EQ(run({zip, (dir.path() / "out").string(), "*.vdb"}),
              std::make_pair(0, std::string("0\n")));
    EXPECT_EQ(run({(dir.path() / "none.zip").string(), dir.path().string()}),
              std::make_pair(1, std::string("-12\n")));
}

#ifdef _WIN32
// The arguments are read as UTF-16: a Cyrillic name works whatever the ANSI code page.
TEST(KavorUnzipTool, TakesCyrillicArgumentsOnWindows)
{
    TempDir dir;
    writeArchive(dir, "t.zip", buildZip({storedEntry("a.txt", "a")}));
    const fs::path target = dir.path() / L"\u0411\u0430\u0437\u044B"; // "Базы"
    const std::u8string utf8Target = target.u8string();
    EXPECT_EQ(runProcess(KAVOR_UNZIP_TOOL, {(dir.path() / "t.zip").string(),
                                            std::string(utf8Target.begin(), utf8Target.end())})
                  .status,
              0);
    // The file lands under the Cyrillic directory, so the name passed as an argument reached the
    // tool intact.
    EXPECT_EQ(readFile(target / "a.txt"), "a");
}
#endif

} // namespace
