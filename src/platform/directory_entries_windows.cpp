/*
 * Lists a directory and deletes files through Win32, each path in long-path form.
 */
#include "directory_entries.h"

#include <windows.h>

#include "long_path.h"

namespace platform {

std::vector<DirectoryEntry> directoryEntries(const std::filesystem::path& directory)
{
    std::vector<DirectoryEntry> entries;
    WIN32_FIND_DATAW found{};
    // FindExInfoBasic skips the short names, and the large-fetch flag asks for bigger batches per
    // call.
    const HANDLE search =
        ::FindFirstFileExW(longPathForm(directory / L"*").c_str(), FindExInfoBasic, &found,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A directory that cannot be searched gives an empty list.
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const DWORD attributes = found.dwFileAttributes;
        // Every reparse point counts as a link, and a directory link keeps its directory flag as
        // well; only an entry with neither flag counts as a regular file.
        const bool isLink = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        const bool isDirectory = attributes & FILE_ATTRIBUTE_DIRECTORY;
        entries.push_back(
            {std::filesystem::path(name), isDirectory, isLink, !isLink && !isDirectory});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

bool removeFile(const std::filesystem::path& path)
{
    return ::DeleteFileW(longPathForm(path).c_str()) != 0;
}

} // namespace platform
