#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One of the program's output streams (standard output or error) for text in UTF-8. To a file or
// a pipe the bytes go as they are, "\n" and all, on every system, so that a log redirected on
// Windows reads byte for byte as on Linux. To a Windows console they go as UTF-16 through
// WriteConsoleW, so that Cyrillic shows whatever the console's code page is. One thread per
// object; one object per stream.
class TextOutput
{
public:
    explicit TextOutput(std::FILE* stream);

    // Writes utf8 and flushes it; false when it could not be written whole.
    bool write(std::string_view utf8);
    // Whether the stream is a Windows console (a POSIX terminal takes the UTF-8 bytes).
    bool toConsole() const { return m_console != nullptr; }

private:
    std::FILE* m_stream;
    void* m_console = nullptr; // the console's handle
};

// UTF-8 as the UTF-16 pieces a console is written in: each at most maxUnits code units (at least
// 2) and never ending inside a surrogate pair, malformed bytes as U+FFFD. Kept apart from the
// console itself so that it can be tested where no console is at hand (under Wine).
std::vector<std::u16string> consolePieces(std::string_view utf8, std::size_t maxUnits);

} // namespace platform
