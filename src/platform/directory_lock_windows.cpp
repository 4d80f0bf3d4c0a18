#include "platform/directory_lock.h"

#include <windows.h>

#include "long_path.h"

// LockFileEx on the same file that POSIX systems lock with flock.
namespace platform {
namespace {

// One byte far beyond any content the file could have: Windows byte-range locks are mandatory,
// and the file's bytes stay readable this way.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

HANDLE openLockFile(const std::filesystem::path& file, DWORD access, DWORD disposition)
{
    // A link planted at the lock file's name is opened itself, never followed.
    return ::CreateFileW(
        file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory)
{
    const std::filesystem::path file = longPathForm(directory / kFileName);
    HANDLE handle = openLockFile(file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    // A lock file left read-only, or in a directory this user may not write, can still be
    // locked for reading.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = openLockFile(file, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        m_fd = reinterpret_cast<std::intptr_t>(handle);
        m_state = State::Held;
        return;
    }
    const DWORD error = ::GetLastError();
    m_state = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? State::HeldElsewhere
                                                                         : State::Unavailable;
    ::CloseHandle(handle);
}

DirectoryLock::~DirectoryLock()
{
    if (m_fd >= 0)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_fd)); // closing the handle releases the lock
}

} // namespace platform
