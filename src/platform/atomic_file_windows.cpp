#include <chrono>
#include <thread>

#include <fcntl.h>
#include <io.h>
// sddl.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include "long_path.h"
#include "platform/atomic_file.h"
#include "temporary_name.h"

// The Windows side of AtomicFile. What POSIX systems keep of a replaced file (permission bits,
// owner and group) is here its security descriptor and attributes, which ReplaceFileW carries
// over; links (symbolic links, junctions) are never followed: see open().
namespace platform {
namespace {

// An antivirus, or a reader of the old file, may hold the final name open for a moment without
// letting others delete it; the rename is retried for about this long before it fails.
constexpr auto kReplaceRetryTime = std::chrono::seconds(2);

// Only the owner, the system and the administrators, nothing inherited from the directory: the
// counterpart of mode 0600.
constexpr const wchar_t* kOwnerOnlySecurity = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)";

std::error_code systemError(DWORD error)
{
    return std::error_code(static_cast<int>(error), std::system_category());
}

bool transient(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Runs attempt until it succeeds, fails for good, or the retry time is over. 0, or the error of
// the last attempt.
template <typename Attempt> DWORD retryWhileBusy(Attempt attempt)
{
    const auto deadline = std::chrono::steady_clock::now() + kReplaceRetryTime;
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        if (attempt())
            return 0;
        const DWORD error = ::GetLastError();
        if (!transient(error) || std::chrono::steady_clock::now() >= deadline)
            return error;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
}

// Creates the temporary file. While it is written others may read it (a scanner looking at new
// files must not fail on it) and delete it, never write it. ownerOnly gives it the owner-only
// security descriptor; otherwise it inherits the directory's, as any new file there would.
std::FILE* createTemporary(const std::filesystem::path& tempPath, bool ownerOnly, DWORD& error)
{
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ownerOnly) {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                kOwnerOnlySecurity, SDDL_REVISION_1, &descriptor, nullptr)) {
            error = ::GetLastError();
            return nullptr; // never a secret in a file others may read
        }
        security.lpSecurityDescriptor = descriptor;
    }
    const HANDLE handle =
        ::CreateFileW(tempPath.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      ownerOnly ? &security : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = ::GetLastError();
    if (descriptor)
        ::LocalFree(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // stdio on top, so that the buffered writing is the same on every system; closing the
    // stream closes the handle.
    const int fd =
        ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ::DeleteFileW(tempPath.c_str());
        error = ERROR_TOO_MANY_OPEN_FILES;
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (!file) {
        ::_close(fd);
        ::DeleteFileW(tempPath.c_str());
        error = ERROR_TOO_MANY_OPEN_FILES;
    }
    return file;
}

} // namespace

bool AtomicFile::open()
{
    discard();
    m_failed = false;
    m_failure = FileFailure::None;
    const std::filesystem::path finalPath = longPathForm(m_finalPath);
    const DWORD attributes = ::GetFileAttributesW(finalPath.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (m_replacement == Replacement::KeepsTheFile && exists &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        // Links need a privilege on Windows and are rare there; writing through one is not
        // supported, and replacing it would destroy what an administrator set up. A directory
        // is never replaced.
        m_failure = FileFailure::PathBlocked;
        return false;
    }
    m_replacedPath = finalPath;
    const bool ownerOnly = m_newFileAccess == NewFileAccess::OwnerOnly ||
                           (m_replacement == Replacement::KeepsTheFile && exists);
    DWORD error = 0;
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        m_tempPath = longPathForm(temporaryNameFor(m_replacedPath, attempt));
        m_file = createTemporary(m_tempPath, ownerOnly, error);
        if (m_file) {
            bufferWrites();
            return true;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break; // the directory itself refuses the file
    }
    m_tempPath.clear();
    m_failure = fileFailureOf(systemError(error), FileStep::Create);
    return false;
}

bool AtomicFile::openPartial(const std::filesystem::path& partialPath, bool keepContents)
{
    discard();
    m_failed = false;
    m_failure = FileFailure::None;
    m_replacedPath = longPathForm(m_finalPath);
    const std::filesystem::path path = longPathForm(partialPath);
    // Shared as the generated temporary files are: others may read and delete, never write.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        keepContents ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_failure = fileFailureOf(systemError(::GetLastError()), FileStep::Create);
        return false;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
        ::CloseHandle(handle);
        m_failure = FileFailure::PathBlocked;
        return false;
    }
    // _O_APPEND: the C runtime writes at the end, after the bytes kept.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                     _O_WRONLY | _O_BINARY | (keepContents ? _O_APPEND : 0));
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, keepContents ? "ab" : "wb");
    if (!file) {
        if (fd >= 0)
            ::_close(fd);
        else
            ::CloseHandle(handle);
        m_failure = fileFailureOf(systemError(ERROR_TOO_MANY_OPEN_FILES), FileStep::Create);
        return false;
    }
    m_file = file;
    bufferWrites();
    m_tempPath = path;
    m_partial = true;
    m_keptBytes = keepContents ? static_cast<std::int64_t>(size.QuadPart) : 0;
    return true;
}

bool AtomicFile::commit()
{
    if (!m_file)
        return false;
    if (!finishWriting())
        return false;
    // A read-only file is replaced all the same, as the unpacking has always done (Windows
    // refuses to rename over one). Should the replacement fail, it gets its attribute back.
    const wchar_t* target = m_replacedPath.c_str();
    const DWORD attributes = ::GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_failure = FileFailure::PathBlocked;
        discard(); // no waiting: a directory in the way does not go away by itself
        return false;
    }
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        ::SetFileAttributesW(target, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    const bool keeps =
        m_replacement == Replacement::KeepsTheFile && attributes != INVALID_FILE_ATTRIBUTES;
    const DWORD replaceError = retryWhileBusy([&] {
        // ReplaceFileW gives the new file the old one's security descriptor and attributes.
        if (keeps)
            return ::ReplaceFileW(target, m_tempPath.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        return ::MoveFileExW(m_tempPath.c_str(), target,
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
    if (replaceError != 0) {
        m_failure = fileFailureOf(systemError(replaceError), FileStep::Replace);
        if (readOnly)
            ::SetFileAttributesW(target, attributes);
        discard();
        return false;
    }
    if (readOnly && keeps)
        ::SetFileAttributesW(target, attributes);
    m_tempPath.clear();
    return true;
}

} // namespace platform
