/*
 * Converts between the engine's path texts, in code page 1251 with backslashes, and the system's
 * paths: toOsPath goes through UTF-8 and the native separator to the long-path form, while
 * fromOsPath only re-encodes the path's UTF-8 as 1251.
 */
#include "platform/os_path.h"

#include "long_path.h"
#include "platform/code_page.h"

namespace platform {

std::filesystem::path toOsPath(std::string_view enginePath)
{
    std::string utf8 = cp1251ToUtf8(enginePath);
    for (char& c : utf8) {
        if (c == '\\')
            c = static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return longPathForm(std::filesystem::path(std::u8string(utf8.begin(), utf8.end())));
}

std::string fromOsPath(const std::filesystem::path& osPath)
{
    const std::u8string utf8 = osPath.u8string();
    return utf8ToCp1251(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

} // namespace platform
