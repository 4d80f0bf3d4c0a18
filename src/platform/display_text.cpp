/*
 * Makes 1251 text fit to show. Every byte that would be a control character once converted is
 * written as \xHH, and only then is the text converted to UTF-8.
 */
#include "platform/display_text.h"

#include "platform/code_page.h"
#include "platform/detail/code_page_tables.h"

namespace platform {
namespace {

bool isControlOnceConverted(unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7F)
        return true;
    if (byte < 0x80)
        return false;
    // Decided by the table, so that the rule follows the conversion it protects.
    const char16_t codePoint = detail::kCp1251HighHalf[byte - 0x80];
    // A high byte whose table entry lies in U+0080 to U+009F would become a C1 control in UTF-8.
    return codePoint >= 0x80 && codePoint <= 0x9F;
}

} // namespace

std::string escapeControls(std::string_view cp1251)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(cp1251.size());
    for (const char c : cp1251) {
        const auto byte = static_cast<unsigned char>(c);
        if (!isControlOnceConverted(byte)) {
            out += c;
            continue;
        }
        out += "\\x";
        // e.g. byte 0x1B becomes the four characters \x1B.
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
    }
    return out;
}

std::string displayUtf8(std::string_view cp1251)
{
    return cp1251ToUtf8(escapeControls(cp1251));
}

} // namespace platform
