/*
 * Turns a ZIP member's raw name into engine text and into an output path under a target directory.
 * It splits the name on backslashes and vets each component through platform::SafeFileName. A name
 * that starts with a backslash, or holds any rejected component, yields no path.
 */
#include "member_path.h"

#include <algorithm>
#include <vector>

#include "platform/code_page.h"
#include "platform/safe_file_name.h"

namespace unzip {

std::string memberNameAsEngineText(std::string_view rawName, bool utf8)
{
    return utf8 ? platform::utf8ToCp1251(rawName)
                : platform::cp866ToCp1251(rawName, kUnwritableNameCharacter);
}

std::optional<std::filesystem::path> memberOutputPath(const std::filesystem::path& targetDirectory,
                                                      std::string_view rawName, bool utf8)
{
    // A leading "\" would make the name absolute on Windows.
    if (rawName.starts_with('\\'))
        return std::nullopt;
    const std::string text =
        utf8 ? std::string(rawName) : platform::cp866ToCp1251(rawName, kUnwritableNameCharacter);
    std::vector<platform::SafeFileName> components;
    // The loop runs while start <= text.size(), so the piece after the last backslash is still
    // cut. For "a\b\" the pieces are "a", "b" and an empty one, which is skipped.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\\', start), text.size());
        const std::string_view component = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        auto safe = utf8 ? platform::SafeFileName::fromUtf8(component)
                         : platform::SafeFileName::fromCp1251(component);
        if (!safe)
            return std::nullopt;
        components.push_back(std::move(*safe));
    }
    return platform::pathInDirectory(targetDirectory, components);
}

} // namespace unzip
