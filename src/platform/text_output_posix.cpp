/*
 * Writes the UTF-8 bytes unchanged and flushes; true only when all were written and flushed.
 */
#include "platform/text_output.h"

namespace platform {

TextOutput::TextOutput(std::FILE* stream) : m_stream(stream) {}

bool TextOutput::write(std::string_view utf8)
{
    const bool whole = std::fwrite(utf8.data(), 1, utf8.size(), m_stream) == utf8.size();
    return std::fflush(m_stream) == 0 && whole;
}

} // namespace platform
