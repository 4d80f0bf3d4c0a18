// What the platform layer does on Windows only: replacing read-only files and files another
// process holds open, the run lock held by a second process, long paths, and the sharing that
// lets a scanner read. (Under Wine the 260-character limit is not enforced, and MoveFileExW
// replaces a read-only file by itself; the tests show the behaviour, Windows the need.)

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

// aclapi.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/directory_lock.h"
#include "platform/os_path.h"
#include "platform/read_only_file.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/wine.h"

using namespace platform;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// This runs the whole AtomicFile sequence. && stops at the first step that fails, so the steps
// after it are not tried and the result is false.
bool replace(const fs::path& path, std::string_view contents,
             Replacement replacement = Replacement::Fresh,
             NewFileAccess access = NewFileAccess::Default)
{
    AtomicFile file(path, replacement, access);
    return file.open() && file.write(contents.data(), contents.size()) && file.commit();
}

// The raw attribute bits, which the tests check for FILE_ATTRIBUTE_READONLY.
DWORD attributesOf(const fs::path& path)
{
    return ::GetFileAttributesW(path.c_str());
}

// Counts only the entries directly in dir. A count of one after a replacement means no temporary
// file was left beside the target.
std::size_t entryCount(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// kavor-file-holder running as a second process; killed with the object if still running.
class Holder
{
public:
    // Starts it and waits until it holds what it was asked to.
    Holder(const std::string& what, const fs::path& path, int milliseconds)
        : m_process(KAVOR_FILE_HOLDER, {what, utf8Of(path), std::to_string(milliseconds)})
    {
        // Blocks until the child says it holds the file or lock. Without this, a test could commit
        // before the hold exists and pass without testing anything. The throw fails the test.
        if (!m_process.waitForOutput("ready"))
            throw std::runtime_error("kavor-file-holder did not get hold");
    }

    // Waiting after the kill makes sure the process is gone, and with it whatever it held, before
    // the test looks at the file or lock again.
    void kill()
    {
        m_process.kill();
        m_process.wait();
    }

private:
    // The child gets the path as UTF-8 on its command line. The char8_t units are copied byte for
    // byte into a std::string.
    static std::string utf8Of(const fs::path& path)
    {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    }

    testing_support::ChildProcess m_process;
};

// A Fresh replacement keeps none of the old file's attributes, so the read-only bit goes.
// KeepsTheFile must keep it even though the old file was read-only.
TEST(WindowsAtomicFile, AReadOnlyFileIsReplacedAndKeepsItsAttributeOnlyWhenKept)
{
    TempDir dir;
    const fs::path target = dir.path() / "BASE.VDB";
    writeFile(target, "old");
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(replace(target, "fresh"));
    EXPECT_EQ(readFile(target), "fresh");
    EXPECT_FALSE(attributesOf(target) & FILE_ATTRIBUTE_READONLY) << "a fresh file keeps nothing";

    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(replace(target, "kept", Replacement::KeepsTheFile));
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_TRUE(attributesOf(target) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// The holder starts only after the temporary file is written, and keeps the target open for 300
// ms. commit must wait through that hold, so it takes at least 100 ms, and then succeed with no
// temporary left.
TEST(WindowsAtomicFile, AFileHeldOpenBrieflyIsReplacedOnceReleased)
{
    TempDir dir;
    const fs::path target = dir.path() / "KVO.ZIP";
    writeFile(target, "old");
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("new", 3));
    Holder holder("open", target, 300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(file.commit());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100))
        << "the rename should have waited for the holder";
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

// A 60 s hold outlasts whatever commit waits, so commit reports FileLocked. The target must keep
// its old contents and its read-only bit, and no temporary file may be left.
TEST(WindowsAtomicFile, AFileHeldOpenForLongFailsTheReplacementAndStaysWhole)
{
    TempDir dir;
    const fs::path target = dir.path() / "KVO.ZIP";
    writeFile(target, "old");
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    Holder holder("open", target, 60000);
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.failure(), FileFailure::FileLocked);
    holder.kill();
    EXPECT_EQ(readFile(target), "old");
    EXPECT_TRUE(attributesOf(target) & FILE_ATTRIBUTE_READONLY) << "given back on failure";
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(WindowsAtomicFile, AScannerMayReadTheFileWhileItIsWritten)
{
    TempDir dir;
    AtomicFile file(dir.path() / "KVO.ZIP");
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("partial", 7));
    fs::path temporary;
    // The target does not exist yet, so the only entry in the directory is the temporary being
    // written.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        temporary = entry.path();
    ASSERT_TRUE(AtomicFile::isTemporaryName(temporary));
    // This opens the file to read, sharing every access, while AtomicFile still has it open for
    // writing. It succeeds only if the writer's sharing allows readers.
    const HANDLE scanner = ::CreateFileW(temporary.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(scanner, INVALID_HANDLE_VALUE);
    ::CloseHandle(scanner);
    EXPECT_TRUE(file.commit());
}

TEST(WindowsAtomicFile, AnOwnerOnlyFileInheritsNothingFromItsDirectory)
{
    if (testing_support::runningUnderWine())
        GTEST_SKIP() << "Wine keeps no security descriptor on files; it shows one made of the Unix "
                        "permissions";
    TempDir dir;
    const fs::path target = dir.path() / "config.ini";
    // OwnerOnly must mark the DACL protected, so the directory's inheritable entries do not apply.
    // The file must also get exactly three ACEs of its own.
    ASSERT_TRUE(replace(target, "secret", Replacement::KeepsTheFile, NewFileAccess::OwnerOnly));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 3);
    ::LocalFree(descriptor);
}

TEST(WindowsFileFailure, SystemErrorsFallIntoTheClassesOfEverySystem)
{
    struct Case
    {
        DWORD error;
        FileStep step;
        FileFailure expected;
    };
    // One system error can fall into different classes, depending on the step. ERROR_ACCESS_DENIED
    // is DirectoryRefused at Create but FileLocked at Replace. ERROR_PATH_NOT_FOUND is
    // DirectoryMissing at Create but PathBlocked at CreateDirectory.
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, FileStep::Create, FileFailure::DirectoryRefused},
        {ERROR_ACCESS_DENIED, FileStep::Replace, FileFailure::FileLocked},
        {ERROR_SHARING_VIOLATION, FileStep::Replace, FileFailure::FileLocked},
        {ERROR_PATH_NOT_FOUND, FileStep::Create, FileFailure::DirectoryMissing},
        {ERROR_PATH_NOT_FOUND, FileStep::CreateDirectory, FileFailure::PathBlocked},
        {ERROR_ALREADY_EXISTS, FileStep::CreateDirectory, FileFailure::PathBlocked},
        {ERROR_DISK_FULL, FileStep::Write, FileFailure::DiskFull},
        {ERROR_INVALID_NAME, FileStep::Create, FileFailure::NameTooLong},
        {ERROR_FILENAME_EXCED_RANGE, FileStep::Replace, FileFailure::NameTooLong},
        {ERROR_CRC, FileStep::Write, FileFailure::IoError},
    };
    for (const Case& c : cases) {
        // Windows errors come in system_category. The errno case below uses generic_category.
        const std::error_code error(static_cast<int>(c.error), std::system_category());
        EXPECT_EQ(fileFailureOf(error, c.step), c.expected) << c.error;
    }
    // The C runtime's stdio, which the writing goes through, speaks errno.
    EXPECT_EQ(fileFailureOf(std::error_code(ENOSPC, std::generic_category()), FileStep::Write),
              FileFailure::DiskFull);
}

TEST(WindowsDirectoryLock, ASecondProcessHoldingTheLockKeepsItUntilItDies)
{
    TempDir dir;
    Holder holder("lock", dir.path(), 60000);
    {
        // The inner scope drops this lock object before the second one is made, so only the
        // holder's lock is in the way.
        const DirectoryLock lock(dir.path());
        EXPECT_EQ(lock.state(), DirectoryLock::State::HeldElsewhere);
    }
    holder.kill(); // the system drops a dead holder's lock
    const DirectoryLock lock(dir.path());
    EXPECT_EQ(lock.state(), DirectoryLock::State::Held);
    // The lock file's bytes stay readable meanwhile: the lock lies beyond them.
    ReadOnlyFile file;
    ASSERT_TRUE(file.open(dir.path() / DirectoryLock::kFileName));
    char byte;
    EXPECT_FALSE(file.read(&byte, 1).error);
}

TEST(WindowsLongPaths, EnginePathsBeyond259CharactersWork)
{
    TempDir dir;
    // Two components of 120 characters push the full path past 260 characters.
    const std::string base =
        dir.enginePath() + "\\" + std::string(120, 'd') + "\\" + std::string(120, 'e');
    const std::string enginePath = base + "\\BASE.VDB";
    ASSERT_GT(enginePath.size(), 260u);
    const fs::path osPath = toOsPath(enginePath);
    EXPECT_TRUE(osPath.native().starts_with(L"\\\\?\\")) << osPath;
    EXPECT_FALSE(toOsPath(dir.enginePath() + "\\BASE.VDB").native().starts_with(L"\\\\?\\"));
    // createDirectories gives a false value on success, including when the directory already
    // exists.
    ASSERT_FALSE(createDirectories(toOsPath(base)));
    EXPECT_TRUE(isDirectory(toOsPath(base)));
    EXPECT_FALSE(createDirectories(toOsPath(base))) << "an existing directory is no error";

    // The long path is written twice, Fresh and then KeepsTheFile, which tries both replacement
    // kinds. All six bytes of the second write are read back.
    ASSERT_TRUE(replace(osPath, "long"));
    ASSERT_TRUE(replace(osPath, "longer", Replacement::KeepsTheFile));
    ReadOnlyFile file;
    ASSERT_TRUE(file.open(osPath));
    char text[6] = {};
    EXPECT_EQ(file.read(text, sizeof text).count, 6u);
    EXPECT_EQ(std::string(text, 6), "longer");
    EXPECT_EQ(listMatching(base + "\\*.vdb"), std::vector<std::string>{"BASE.VDB"});
    const fs::path abandoned = toOsPath(base + "\\BASE.VDB.kavor-tmp-1-2");
    ASSERT_TRUE(replace(abandoned, "left by a killed writer"));
    // The temporary lies two directories below the root passed in. Its removal shows that the call
    // with true reaches nested directories and leaves BASE.VDB alone.
    AtomicFile::removeAbandoned(toOsPath(dir.enginePath()), true);
    EXPECT_EQ(listMatching(base + "\\*"), std::vector<std::string>{"BASE.VDB"});
    const DirectoryLock lock(toOsPath(base));
    EXPECT_EQ(lock.state(), DirectoryLock::State::Held);
    // A forward slash and a dot, which the \\?\ form would take literally, mean what they
    // always meant.
    EXPECT_EQ(toOsPath(base + "/.\\BASE.VDB"), osPath);
}

} // namespace
