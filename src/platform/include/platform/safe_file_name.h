#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// The longest single name the file systems take, counted in units of the OS's own encoding:
// bytes of UTF-8 on Linux, UTF-16 units on Windows.
inline constexpr std::size_t kMaxFileNameUnits = 255;

// A single file name that may become a file in a directory, on every system the program runs
// on: a name from an update page or an archive never leads out of its directory, never names a
// device, and gives the same file on Linux and on Windows. A name passes when it
//  - is not empty, "." or "..", and ends neither in "." nor in " " (Windows drops those);
//  - holds no "\", "/", ":", "<", ">", '"', "|", "?", "*" and no control character (U+0000 to
//    U+001F, U+007F, U+0080 to U+009F);
//  - is no Windows device name: CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 (also with the
//    digits "¹", "²", "³"), CONIN$ or CONOUT$, in any letter case, alone or with an extension.
//    The device is what stands before the name's first ".", blanks at its end dropped, as
//    Windows reads it: "CON", "con.zip", "Con .tar.gz" and "nul.txt" are devices, "CONSOLE",
//    "COM10.ZIP" and "X.CON" are not;
//  - is not one of AtomicFile's temporary names, which a later run removes as left over;
//  - is valid text and takes at most kMaxFileNameUnits units in the OS's encoding.
// Only the last test differs between systems, and only in what a unit is.
class SafeFileName
{
public:
    // The name of a CP1251 text (the engine's names), or none when it does not pass.
    static std::optional<SafeFileName> fromCp1251(std::string_view name);
    // The same for UTF-8 text; bytes that are not valid UTF-8 never pass.
    static std::optional<SafeFileName> fromUtf8(std::string_view name);

    // The name in the OS's form.
    const std::filesystem::path& osName() const { return m_name; }

private:
    explicit SafeFileName(std::filesystem::path name) : m_name(std::move(name)) {}

    std::filesystem::path m_name;
};

// The one place where names become paths: the directory followed by the names, each but the
// last a directory inside the one before. The result never leads out of directory.
std::filesystem::path pathInDirectory(const std::filesystem::path& directory,
                                      std::span<const SafeFileName> names);
std::filesystem::path pathInDirectory(const std::filesystem::path& directory,
                                      const SafeFileName& name);

} // namespace platform
