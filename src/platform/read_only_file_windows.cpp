#include "platform/read_only_file.h"

#include <algorithm>

#include <windows.h>

#include "long_path.h"

namespace platform {
namespace {

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

bool ReadOnlyFile::open(const std::filesystem::path& path)
{
    close();
    // Others may read, write, rename and delete the file meanwhile, as on POSIX systems: an
    // antivirus scanning an archive must never be locked out by it, nor it by the scanner.
    const HANDLE file = ::CreateFileW(longPathForm(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false; // a directory, too: it opens only with backup semantics
    m_fd = reinterpret_cast<std::intptr_t>(file);
    return true;
}

void ReadOnlyFile::close()
{
    if (m_fd >= 0)
        ::CloseHandle(handleOf(m_fd));
    m_fd = -1;
}

std::optional<std::int64_t> ReadOnlyFile::size() const
{
    LARGE_INTEGER size{};
    if (m_fd < 0 || !::GetFileSizeEx(handleOf(m_fd), &size))
        return std::nullopt;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool ReadOnlyFile::seek(std::int64_t offset)
{
    if (m_fd < 0 || offset < 0)
        return false;
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    return ::SetFilePointerEx(handleOf(m_fd), position, nullptr, FILE_BEGIN) != 0;
}

ReadOnlyFile::ReadResult ReadOnlyFile::read(void* data, std::size_t size)
{
    ReadResult result;
    if (m_fd < 0) {
        result.error = true;
        return result;
    }
    auto* bytes = static_cast<unsigned char*>(data);
    while (result.count < size) {
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size - result.count, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handleOf(m_fd), bytes + result.count, want, &got, nullptr)) {
            result.error = true;
            break;
        }
        if (got == 0)
            break; // the end of the file
        result.count += got;
    }
    return result;
}

} // namespace platform
