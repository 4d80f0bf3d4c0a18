#include "platform/directories.h"

#include <windows.h>

#include "long_path.h"

// Win32 directly: the C runtime's stat, which std::filesystem asks first, refuses the "?" of the
// \\?\ form that long paths take.
namespace platform {
namespace {

std::error_code systemError(DWORD error)
{
    return std::error_code(static_cast<int>(error), std::system_category());
}

} // namespace

std::error_code createDirectories(const std::filesystem::path& directory)
{
    const std::filesystem::path path = longPathForm(directory);
    if (isDirectory(path))
        return {};
    // The parents first; a root ("C:\", "\\?\C:\") needs no making.
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && parent != path && parent.has_relative_path()) {
        if (const std::error_code error = createDirectories(parent))
            return error;
    }
    if (::CreateDirectoryW(path.c_str(), nullptr) || isDirectory(path))
        return {};
    return systemError(::GetLastError());
}

bool isDirectory(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(longPathForm(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace platform
