#include "long_path.h"

#include <string>
#include <string_view>

#include <windows.h>

namespace platform {
namespace {

// CreateDirectoryW stops at 248 characters (room for an 8.3 name below), files at 260 with the
// final NUL; from here on the \\?\ form is used for every path alike.
constexpr std::size_t kLongPathFrom = MAX_PATH - 12;

} // namespace

std::filesystem::path longPathForm(std::filesystem::path path)
{
    const std::wstring& text = path.native();
    if (text.size() < kLongPathFrom || text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\"))
        return path;
    // The \\?\ form is taken literally, so the path is first made what Win32 would make of it:
    // absolute, "/" as "\", "." and ".." resolved, trailing dots and blanks of names dropped.
    const DWORD needed = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return path;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return path;
    full.resize(length);
    // A directory's trailing separator would double the one that listing it appends.
    if (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    if (full.starts_with(L"\\\\")) // \\server\share\... becomes \\?\UNC\server\share\...
        return std::filesystem::path(L"\\\\?\\UNC\\" + full.substr(2));
    return std::filesystem::path(L"\\\\?\\" + full);
}

} // namespace platform
