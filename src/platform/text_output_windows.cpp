#include "platform/text_output.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace platform {
namespace {

// WriteConsoleW takes a few kilobytes at a time at most on older consoles.
constexpr std::size_t kConsolePiece = 8192;

} // namespace

TextOutput::TextOutput(std::FILE* stream) : m_stream(stream)
{
    const int descriptor = _fileno(stream);
    if (descriptor < 0)
        return;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        m_console = handle;
        return;
    }
    // A file or a pipe gets the bytes unchanged: the C runtime's text mode would turn every
    // "\n" into "\r\n".
    _setmode(descriptor, _O_BINARY);
}

bool TextOutput::write(std::string_view utf8)
{
    if (!m_console) {
        const bool whole = std::fwrite(utf8.data(), 1, utf8.size(), m_stream) == utf8.size();
        return std::fflush(m_stream) == 0 && whole;
    }
    // Whatever the C runtime holds goes first, so that the order stays.
    std::fflush(m_stream);
    for (const std::u16string& piece : consolePieces(utf8, kConsolePiece)) {
        DWORD written = 0;
        if (!::WriteConsoleW(m_console, piece.data(), static_cast<DWORD>(piece.size()), &written,
                             nullptr) ||
            written != piece.size())
            return false;
    }
    return true;
}

} // namespace platform
