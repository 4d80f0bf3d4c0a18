/*
 * Splits UTF-8 text into UTF-16 pieces of at most maxUnits code units each, decoding one code
 * point at a time. Malformed input costs one byte per U+FFFD, so decoding always advances and
 * picks up again at the next byte. A code point above U+FFFF becomes a surrogate pair that is
 * never split across pieces, since a piece is closed before a pair would overflow it.
 */
#include "platform/text_output.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at the start of text and its length in bytes; a malformed or overlong sequence,
// a surrogate or a value beyond U+10FFFF is one byte of U+FFFD.
std::pair<char32_t, std::size_t> decodeOne(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        // Example: C0 80 decodes to value 0, which is below smallest 0x80, so the overlong form
        // becomes U+FFFD.
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // A sequence cut off at the end of text also gives one U+FFFD per byte.
    if (text.size() < length)
        return {kReplacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {kReplacement, 1};
        value = value << 6 | (byte(i) & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {kReplacement, 1};
    return {value, length};
}

} // namespace

std::vector<std::u16string> consolePieces(std::string_view utf8, std::size_t maxUnits)
{
    std::vector<std::u16string> pieces;
    std::u16string piece;
    while (!utf8.empty()) {
        const auto [value, length] = decodeOne(utf8);
        utf8.remove_prefix(length);
        const std::size_t units = value >= 0x10000 ? 2 : 1;
        if (piece.size() + units > maxUnits) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
        if (units == 2) {
            // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and
            // 0xF600 & 0x3FF is 0x200, giving 0xDE00.
            piece += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            piece += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            piece += static_cast<char16_t>(value);
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

} // namespace platform
