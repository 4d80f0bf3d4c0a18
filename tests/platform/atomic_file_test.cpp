/*
 * Tests AtomicFile, which writes through a temporary or partial file and puts the result in place
 * only on commit. It also tests fileStamp and how errors are sorted into FileFailure kinds. Each
 * test works in a TempDir and checks contents with readFile, modes with permissionsOf and
 * leftovers with entryCount. Calls go open or openPartial, then write, then commit. An object
 * destroyed without commit leaves the target as it was, while a partial file keeps its bytes for a
 * later object. Tests that need permission bits, owners, links, a file-size limit, a small disk or
 * a second user skip on Windows.
 */
#include <chrono>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/file_stamp.h"
#include "support/temp_dir.h"
#include "support/wine.h"
#ifndef _WIN32
#include "support/as_nobody.h"
#include "support/file_size_limit.h"
#include "support/small_disk.h"
#endif

using namespace platform;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows has no permission bits, owners given away with chown, nor links without a privilege;
// what it keeps of a replaced file is tested in atomic_file_windows_test.cpp.
constexpr const char* kNoPosixFileModes =
    "POSIX permission bits, owners and symbolic links have no counterpart on Windows";
#else
using testing_support::FileSizeLimit;
using testing_support::runWithSmallDisk;

// lstat reads a link's own bits, not its target's, and 07777 keeps setuid, setgid and sticky. A
// failed lstat returns 07777, which no test expects, so a missing file fails the comparison.
mode_t permissionsOf(const fs::path& path)
{
    struct stat st
    {};
    if (::lstat(path.c_str(), &st) != 0)
        return 07777;
    return st.st_mode & 07777;
}

// The mask can only be read by setting it: this sets 022, puts the old mask back and returns it.
// With mask 022, a file created with 0666 gets 0644.
mode_t processUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
#endif

// Writes contents through an AtomicFile and commits.
[[maybe_unused]] bool replace(const fs::path& path, std::string_view contents,
                              Replacement replacement = Replacement::KeepsTheFile,
                              NewFileAccess access = NewFileAccess::Default)
{
    AtomicFile file(path, replacement, access);
    // Each step runs only when the previous one succeeded. False means open, write or commit
    // failed.
    return file.open() && file.write(contents.data(), contents.size()) && file.commit();
}

// Counts direct entries only, so a leftover temporary or partial file shows as one more than
// expected.
std::size_t entryCount(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(AtomicFile, CommitReplacesTheOldFileWhole)
{
    TempDir dir;
    const auto target = dir.path() / "KVO.ZIP";
    writeFile(target, "old contents");

    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_EQ(readFile(target), "old contents"); // not visible before the commit
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(target), "new");
    // One entry: the temporary file did not outlive the commit.
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// Destroying the object without commit abandons the write: the old contents stay, and a count of
// one shows no temporary file left.
TEST(AtomicFile, AbandonedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const auto target = dir.path() / "KVO.ZIP";
    writeFile(target, "old contents");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("partial", 7));
    }
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A download that may go on later writes to a partial file of its own naming: it outlives the
// object unless removed, takes the next bytes after the ones it kept, becomes the final file on
// commit, and is never taken for an abandoned temporary file. A write that fails leaves nothing.
TEST(AtomicFile, APartialFileGoesOnWhereItStoppedAndBecomesTheFileOnCommit)
{
    TempDir dir;
    const auto target = dir.path() / "KVO.ZIP";
    const auto partial = dir.path() / "KVO.ZIP.part";
    writeFile(target, "old contents");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.openPartial(partial, true)); // created: nothing to keep yet
        EXPECT_EQ(file.keptBytes(), 0);
        ASSERT_TRUE(file.write("first ", 6));
        ASSERT_TRUE(file.keepPartial());
        EXPECT_FALSE(file.keepPartial()) << "kept already";
    }
    EXPECT_EQ(readFile(partial), "first ");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.openPartial(partial, true));
        ASSERT_TRUE(file.write("second ", 7));
    } // ends without a word, as a killed run would: what reached the file stays
    EXPECT_EQ(readFile(partial), "first second ");
    // removeAbandoned passes over the partial file: target and partial, two entries, remain.
    AtomicFile::removeAbandoned(dir.path(), false);
    EXPECT_EQ(entryCount(dir.path()), 2u);

    AtomicFile file(target);
    ASSERT_TRUE(file.openPartial(partial, true));
    // 13 is the 6 bytes of "first " plus the 7 of "second ". Bytes from the run that ended without
    // a word count too, and the next write goes after them.
    EXPECT_EQ(file.keptBytes(), 13);
    ASSERT_TRUE(file.write("third", 5));
    EXPECT_EQ(readFile(target), "old contents");
    ASSERT_TRUE(file.commit());
    // Commit moves the partial file over the target. The 13 kept bytes plus "third" give "first
    // second third", and the partial name is gone, leaving one entry.
    EXPECT_EQ(readFile(target), "first second third");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// The second argument of openPartial decides whether existing bytes are kept: false starts over
// from zero. discard removes the partial file.
TEST(AtomicFile, APartialFileStartsOverOrGoesWhenTheCallerSaysSo)
{
    TempDir dir;
    const auto target = dir.path() / "KVO.ZIP";
    const auto partial = dir.path() / "KVO.ZIP.part";
    writeFile(partial, "of another version");
    {
        AtomicFile file(target);
        // With false, the 18 bytes of the other version are dropped, keptBytes is 0 and the file
        // ends up holding only "anew".
        ASSERT_TRUE(file.openPartial(partial, false));
        EXPECT_EQ(file.keptBytes(), 0);
        ASSERT_TRUE(file.write("anew", 4));
        ASSERT_TRUE(file.keepPartial());
    }
    EXPECT_EQ(readFile(partial), "anew");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.openPartial(partial, true));
        file.discard();
    }
    // Zero entries: the partial file is gone and the target was never created.
    EXPECT_EQ(entryCount(dir.path()), 0u);
    // A directory in the partial file's place is never written into.
    std::filesystem::create_directory(partial);
    AtomicFile blocked(target);
    EXPECT_FALSE(blocked.openPartial(partial, true));
    // A failure shows both as a false return and as a kind other than None.
    EXPECT_NE(blocked.failure(), FileFailure::None);
#ifndef _WIN32
    std::filesystem::remove(partial);
    {
        // Writes past 4096 bytes fail under this limit, so the 1 MiB write stops short.
        // keepPartial then refuses, and the partial file with bytes missing is not kept.
        FileSizeLimit limit(4096);
        AtomicFile file(target);
        ASSERT_TRUE(file.openPartial(partial, false));
        const std::string big(1 << 20, 'x');
        // The write's result is not checked; only what keepPartial does afterwards matters here.
        file.write(big.data(), big.size());
        EXPECT_FALSE(file.keepPartial());
    }
    EXPECT_EQ(entryCount(dir.path()), 0u) << "a partial file missing bytes is of no use";
#endif
}

TEST(FileStamp, TellsSizeAndTimeOfRegularFilesOnly)
{
    TempDir dir;
    const auto path = dir.path() / "KVO.ZIP";
    // "twelve bytes" is 12 characters, the size the stamp must report.
    writeFile(path, "twelve bytes");
    const auto written = std::filesystem::last_write_time(path);
    const std::optional<FileStamp> stamp = fileStamp(path);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->size, 12);
    // Against the standard library's own reading of the time, whatever its clock's epoch.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    // Compared in whole seconds; the two readings may differ below a second.
    EXPECT_EQ(stamp->modifiedNs / 1000000000, seconds.count());
    // (The C runtime under the standard library on Windows sets whole seconds only.)
    std::filesystem::last_write_time(path, written - std::chrono::hours(24 * 8));
    EXPECT_EQ(fileStamp(path)->modifiedNs / 1000000000,
              stamp->modifiedNs / 1000000000 - 8 * 24 * 3600);
    EXPECT_EQ(fileStamp(path)->size, 12);
    // A directory and a missing path both give no stamp.
    EXPECT_FALSE(fileStamp(dir.path()));
    EXPECT_FALSE(fileStamp(dir.path() / "absent"));
}

TEST(AtomicFile, MissingDirectoryFailsToOpen)
{
    TempDir dir;
    AtomicFile file(dir.path() / "absent" / "x.zip");
    EXPECT_FALSE(file.open());
    EXPECT_EQ(file.failure(), FileFailure::DirectoryMissing);
    // After a failed open, write and commit fail too.
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(file.commit());
    // Creates a regular file named absent, so the next open finds a file where a directory is
    // needed; that is still DirectoryMissing.
    AtomicFile inAFile(dir.path() / "absent");
    ASSERT_TRUE(inAFile.open() && inAFile.commit());
    AtomicFile underTheFile(dir.path() / "absent" / "x.zip");
    EXPECT_FALSE(underTheFile.open());
    EXPECT_EQ(underTheFile.failure(), FileFailure::DirectoryMissing);
}

// What failed decides whether the next file can fare better: the callers go on after the first
// four, and stop after the others.
TEST(AtomicFile, AFailureSaysWhichKindItIs)
{
    TempDir dir;
    // Runs open, write and commit on a new object and returns None, or the failure of the step
    // that stopped. bytes sets how many bytes are written.
    const auto attempt = [](const fs::path& path, std::size_t bytes = 3) {
        AtomicFile file(path);
        const std::string contents(bytes, 'x');
        if (file.open() && file.write(contents.data(), contents.size()) && file.commit())
            return FileFailure::None;
        return file.failure();
    };
    // A name the rules would refuse, given here to the file system itself. (Wine reports one too
    // long for the Linux file system under it as a missing file.)
    const FileFailure tooLong = attempt(dir.path() / std::string(300, 'n'));
    if (!testing_support::runningUnderWine()) {
        EXPECT_EQ(tooLong, FileFailure::NameTooLong);
    }
    // A directory with contents stands where the file should go. It is reported as PathBlocked and
    // left in place.
    fs::create_directories(dir.path() / "KVO1.ZIP" / "inside");
    EXPECT_EQ(attempt(dir.path() / "KVO1.ZIP"), FileFailure::PathBlocked);
    EXPECT_TRUE(fs::exists(dir.path() / "KVO1.ZIP" / "inside"));
#ifdef _WIN32
    GTEST_SKIP() << "the rest needs a file-size limit, a small disk and a second user";
#else
    {
        FileSizeLimit limit(4096);
        // A 1 MiB write (1 << 20 = 1048576 bytes) against a 4096-byte limit.
        EXPECT_EQ(attempt(dir.path() / "big.zip", 1 << 20), FileFailure::TooLarge);
    }
    EXPECT_EQ(attempt(dir.path() / "fits.zip"), FileFailure::None);
    // Two entries remain, the KVO1.ZIP directory and fits.zip: nothing of big.zip stays.
    EXPECT_EQ(entryCount(dir.path()), 2u) << "no temporary file stays";

    // The 1 MiB attempt runs on a 64 KiB disk. The result must be the Disk full description and an
    // entry count of zero. With no result, the check is passed over.
    const auto full = runWithSmallDisk(dir.path(), 64 * 1024, [&] {
        const FileFailure failure = attempt(dir.path() / "big.zip", 1 << 20);
        return std::string(describe(failure)) + "/" + std::to_string(entryCount(dir.path()));
    });
    if (full) {
        EXPECT_EQ(*full, "Disk full/0");
    }

    // Permissions bind users other than root only.
    writeFile(dir.path() / "LOCKED.ZIP", "root's own");
    fs::create_directories(dir.path() / "readonly");
    fs::create_directories(dir.path() / "sticky");
    writeFile(dir.path() / "sticky" / "LOCKED.ZIP", "root's own");
    // The test directory is opened to all users so that nobody can reach the subdirectories.
    fs::permissions(dir.path(), fs::perms::all);
    // readonly is 0755: others may enter but not create files there, which is DirectoryRefused.
    fs::permissions(dir.path() / "readonly", fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
    // sticky is 01777: others may create NEW.ZIP but may not replace root's LOCKED.ZIP, which is
    // FileLocked.
    fs::permissions(dir.path() / "sticky", fs::perms::all | fs::perms::sticky_bit);
    const auto asNobody = testing_support::runAsNobody([&] {
        return std::string(describe(attempt(dir.path() / "readonly" / "x.zip"))) + "/" +
               std::string(describe(attempt(dir.path() / "sticky" / "LOCKED.ZIP"))) + "/" +
               std::string(describe(attempt(dir.path() / "sticky" / "NEW.ZIP")));
    });
    if (!asNobody)
        GTEST_SKIP() << "root cannot be given up here";
    EXPECT_EQ(*asNobody, std::string(describe(FileFailure::DirectoryRefused)) + "/" +
                             std::string(describe(FileFailure::FileLocked)) + "/" +
                             std::string(describe(FileFailure::None)));
    // The refused replacement left root's file as it was.
    EXPECT_EQ(readFile(dir.path() / "sticky" / "LOCKED.ZIP"), "root's own");
#endif
}

// failsEveryFile is true for DirectoryMissing, DirectoryRefused, DiskFull and IoError. It is false
// for None and for the kinds tied to one name or one file.
TEST(FileFailure, OnlyWhatEveryFileWouldMeetStopsTheWork)
{
    for (const FileFailure each : {FileFailure::DirectoryMissing, FileFailure::DirectoryRefused,
                                   FileFailure::DiskFull, FileFailure::IoError})
        EXPECT_TRUE(failsEveryFile(each)) << describe(each);
    for (const FileFailure one :
         {FileFailure::None, FileFailure::NameTooLong, FileFailure::PathBlocked,
          FileFailure::FileLocked, FileFailure::TooLarge})
        EXPECT_FALSE(failsEveryFile(one)) << describe(one);
    // Refused permission means the directory when creating, the old file when replacing it.
    const std::error_code denied(EACCES, std::generic_category());
    // The same errno maps by step: EACCES while creating blames the directory, while replacing the
    // old file.
    EXPECT_EQ(fileFailureOf(denied, FileStep::Create), FileFailure::DirectoryRefused);
    EXPECT_EQ(fileFailureOf(denied, FileStep::Replace), FileFailure::FileLocked);
    const std::error_code notADirectory(ENOTDIR, std::generic_category());
    // ENOTDIR while creating a file is DirectoryMissing; while creating a directory it is
    // PathBlocked.
    EXPECT_EQ(fileFailureOf(notADirectory, FileStep::Create), FileFailure::DirectoryMissing);
    EXPECT_EQ(fileFailureOf(notADirectory, FileStep::CreateDirectory), FileFailure::PathBlocked);
#ifdef EDQUOT
    EXPECT_EQ(fileFailureOf(std::error_code(EDQUOT, std::generic_category()), FileStep::Write),
              FileFailure::DiskFull);
#endif
    EXPECT_EQ(fileFailureOf(std::error_code(EIO, std::generic_category()), FileStep::Write),
              FileFailure::IoError);
    // An empty error_code means no failure, whatever the step.
    EXPECT_EQ(fileFailureOf({}, FileStep::Write), FileFailure::None);
}

TEST(AtomicFile, WriteBeyondTheFileSizeLimitFailsAndKeepsTheOldFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit to make writes fail as on a full disk";
#else
    TempDir dir;
    const auto target = dir.path() / "x.zip";
    writeFile(target, "old contents");
    const std::string big(1 << 20, 'x');
    bool written = true, committed = true;
    {
        FileSizeLimit limit(4096); // as a full disk would, writes past 4 KB fail
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        written = file.write(big.data(), big.size());
        committed = file.commit();
    }
    // Either write or commit may be the failing step, so only their conjunction is checked.
    EXPECT_FALSE(written && committed);
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(entryCount(dir.path()), 1u);
#endif
}

TEST(AtomicFile, TheReplacementKeepsThePermissionsOfTheFileItReplaces)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoPosixFileModes;
#else
    TempDir dir;
    const auto target = dir.path() / "config.ini";
    // Unusual modes such as 0604 are included, so a mode derived from the umask cannot pass every
    // case.
    for (const mode_t mode : {0600, 0640, 0644, 0660, 0604}) {
        writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(replace(target, "new"));
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(permissionsOf(target), mode) << std::oct << mode;
    }
#endif
}

TEST(AtomicFile, ANewFileTakesTheMaskOrIsTheOwnersOnly)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoPosixFileModes;
#else
    TempDir dir;
    ASSERT_TRUE(replace(dir.path() / "shared", "x"));
    // A new file by default gets 0666 less the umask: with 022, that is 0644.
    EXPECT_EQ(permissionsOf(dir.path() / "shared"), 0666 & ~processUmask());
    ASSERT_TRUE(
        replace(dir.path() / "secret", "x", Replacement::KeepsTheFile, NewFileAccess::OwnerOnly));
    EXPECT_EQ(permissionsOf(dir.path() / "secret"), 0600u);
    // OwnerOnly is for new files: one that exists keeps what its owner gave it.
    ASSERT_EQ(::chmod((dir.path() / "shared").c_str(), 0644), 0);
    ASSERT_TRUE(
        replace(dir.path() / "shared", "y", Replacement::KeepsTheFile, NewFileAccess::OwnerOnly));
    EXPECT_EQ(permissionsOf(dir.path() / "shared"), 0644u);
#endif
}

TEST(AtomicFile, TheReplacementKeepsTheOwnerWhereTheProcessMaySetIt)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoPosixFileModes;
#else
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    TempDir dir;
    const auto target = dir.path() / "config.ini";
    writeFile(target, "old");
    // Only root may chown to another user. The replacement must keep uid and gid 65534.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0); // nobody
    ASSERT_TRUE(replace(target, "new"));
    struct stat st
    {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
#endif
}

TEST(AtomicFile, WritingThroughALinkReplacesItsTargetAndKeepsTheLink)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoPosixFileModes;
#else
    TempDir dir;
    fs::create_directories(dir.path() / "etc");
    fs::create_directories(dir.path() / "program");
    const auto target = dir.path() / "etc" / "config.ini";
    const auto link = dir.path() / "program" / "config.ini";
    writeFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link, through a second link: each is taken from the directory it lies in.
    fs::create_symlink("../etc/config.ini", dir.path() / "program" / "hop");
    fs::create_symlink("hop", link);

    ASSERT_TRUE(replace(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    // The link keeps its text; only the final target's contents change, and its 0600 mode stays.
    EXPECT_EQ(fs::read_symlink(link), "hop");
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(permissionsOf(target), 0600u);
    // One entry in etc and two in program: no temporary file stays beside the links or the target.
    EXPECT_EQ(entryCount(dir.path() / "etc"), 1u);
    EXPECT_EQ(entryCount(dir.path() / "program"), 2u);

    // A link whose target does not exist yet creates it.
    fs::remove(target);
    // With the target removed, the chain of links ends at a missing file. That file is created
    // with OwnerOnly's 0600, and the links stay.
    ASSERT_TRUE(replace(link, "created", Replacement::KeepsTheFile, NewFileAccess::OwnerOnly));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "created");
    EXPECT_EQ(permissionsOf(target), 0600u);
#endif
}

// Downloads and unpacked members are new files: nothing of what they replace carries over.
TEST(AtomicFile, AFreshReplacementKeepsNothingOfTheOldFileAndALinkLoopFails)
{
#ifdef _WIN32
    GTEST_SKIP() << kNoPosixFileModes;
#else
    TempDir dir;
    const auto old = dir.path() / "base.vdb";
    writeFile(old, "old");
    ASSERT_EQ(::chmod(old.c_str(), 0440), 0);
    // Fresh ignores the old 0440 and gives the default 0666 less the umask.
    ASSERT_TRUE(replace(old, "new", Replacement::Fresh));
    EXPECT_EQ(readFile(old), "new");
    EXPECT_EQ(permissionsOf(old), 0666 & ~processUmask());

    const auto target = dir.path() / "real.zip";
    const auto link = dir.path() / "KVO.ZIP";
    writeFile(target, "elsewhere");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, link);
    // Fresh replaces the link itself with a regular file; the file it pointed to keeps "elsewhere"
    // and its 0640.
    ASSERT_TRUE(replace(link, "downloaded", Replacement::Fresh));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readFile(link), "downloaded");
    EXPECT_EQ(permissionsOf(link), 0666 & ~processUmask()) << "nothing taken from the target";
    EXPECT_EQ(readFile(target), "elsewhere");

    // Two links pointing at each other cannot be resolved, so open under KeepsTheFile fails.
    fs::create_symlink("loop-b", dir.path() / "loop-a");
    fs::create_symlink("loop-a", dir.path() / "loop-b");
    AtomicFile looping(dir.path() / "loop-a", Replacement::KeepsTheFile);
    EXPECT_FALSE(looping.open());
    // Five entries: base.vdb, real.zip, KVO.ZIP and the two loop links. The failed open left
    // nothing behind.
    EXPECT_EQ(entryCount(dir.path()), 5u);
#endif
}

} // namespace
