#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace unzip {

// What a character of a CP866 member name that CP1251 cannot hold (a box-drawing sign, "√")
// becomes, in the name of the file and in the log: "_", which every file system takes. ("?", as
// OemToCharA has it, is no character of a file name on Windows: the member would be lost.)
inline constexpr char kUnwritableNameCharacter = '_';

// The member name as engine text (CP1251): CP866 names converted as the OEM code page they are
// (kUnwritableNameCharacter for what CP1251 cannot hold), UTF-8 names (flag bit 11) re-encoded,
// with "?" for what CP1251 cannot hold (the file itself keeps the name's every character).
std::string memberNameAsEngineText(std::string_view rawName, bool utf8);

// Where a member goes: the target directory followed by the components of its name ("\"
// separators, as the directory walk gives it; empty components, such as the one after a
// directory entry's final "\", add nothing). None for a name that would lead anywhere else or
// would give other files on another system: one that begins with "\", or with a component that
// is no platform::SafeFileName (a "..", a drive letter or any other ":", a device name, a
// trailing dot or blank, a control character, a temporary name of platform::AtomicFile, ...).
// A CP866 name is judged as the CP1251 text it becomes, with kUnwritableNameCharacter in it; a
// UTF-8 name as the UTF-8 it is, which must be valid, so that no character is lost on the way.
std::optional<std::filesystem::path> memberOutputPath(const std::filesystem::path& targetDirectory,
                                                      std::string_view rawName, bool utf8);

} // namespace unzip
