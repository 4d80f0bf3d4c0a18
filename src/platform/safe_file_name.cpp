#include "platform/safe_file_name.h"

#include <array>
#include <string>

#include "platform/atomic_file.h"
#include "platform/code_page.h"

namespace platform {
namespace {

// Characters Windows refuses in a name, or reads as separators, drive letters or wildcards.
constexpr std::string_view kReservedCharacters = "\\/:<>\"|?*";

bool isControlCharacter(std::string_view utf8, std::size_t i)
{
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F)
        return true;
    // U+0080 to U+009F: C1 controls, which terminals obey as they do ESC sequences.
    return c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
}

// Windows opens the device whatever extension follows its name ("CON.ZIP", "nul.tar.gz") and
// drops the blanks before that extension ("CON .ZIP").
bool isDeviceName(std::string_view utf8)
{
    std::string_view device = utf8.substr(0, utf8.find('.'));
    while (!device.empty() && device.back() == ' ')
        device.remove_suffix(1);
    const std::string upper = asciiUpper(device);
    for (const std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (upper == name)
            return true;
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
        return false;
    const std::string_view number = std::string_view(upper).substr(3);
    // "¹", "²" and "³" in UTF-8.
    static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2",
                                                                      "\xC2\xB3"};
    for (const std::string_view superscript : kSuperscripts) {
        if (number == superscript)
            return true;
    }
    return number.size() == 1 && number[0] >= '0' && number[0] <= '9';
}

bool passesRule(std::string_view utf8)
{
    if (utf8.empty() || utf8 == "." || utf8 == "..")
        return false;
    if (utf8.back() == '.' || utf8.back() == ' ')
        return false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (kReservedCharacters.find(utf8[i]) != std::string_view::npos ||
            isControlCharacter(utf8, i))
            return false;
    }
    return !isDeviceName(utf8);
}

} // namespace

std::optional<SafeFileName> SafeFileName::fromCp1251(std::string_view name)
{
    return fromUtf8(cp1251ToUtf8(name));
}

std::optional<SafeFileName> SafeFileName::fromUtf8(std::string_view name)
{
    if (!isValidUtf8(name) || !passesRule(name))
        return std::nullopt;
    std::filesystem::path osName(std::u8string(name.begin(), name.end()));
    // Counted in the OS's own units: UTF-8 bytes on Linux, UTF-16 units on Windows.
    if (osName.native().size() > kMaxFileNameUnits || AtomicFile::isTemporaryName(osName))
        return std::nullopt;
    return SafeFileName(std::move(osName));
}

std::filesystem::path pathInDirectory(const std::filesystem::path& directory,
                                      std::span<const SafeFileName> names)
{
    std::filesystem::path path = directory;
    for (const SafeFileName& name : names)
        path /= name.osName();
    return path;
}

std::filesystem::path pathInDirectory(const std::filesystem::path& directory,
                                      const SafeFileName& name)
{
    return pathInDirectory(directory, std::span<const SafeFileName>(&name, 1));
}

} // namespace platform
