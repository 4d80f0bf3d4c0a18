/*
 * Small text helpers: trimming blanks, comparing ASCII case-insensitively, recognising dotted IPv4
 * and IPv6 literals, and parsing signed decimals without overflow; the public suffix lists use
 * isDottedIPv4 to keep addresses from counting as suffixes.
 */
#include "text_util.h"

#include <limits>

#include "platform/socket.h"

namespace http {

std::string trimBlanks(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Every byte up to space, control bytes included, counts as blank; text of only blanks yields
    // "".
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only ASCII letters are folded; other bytes must match exactly.
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

bool isDottedIPv4(std::string_view text, bool ignoreAfterFourth)
{
    for (int piece = 0; piece < 4; ++piece) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + (text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        text.remove_prefix(digits);
        if (piece < 3) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
    }
    return text.empty() || (ignoreAfterFourth && text.front() == '.');
}

std::optional<std::int64_t> parseDecimal64(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign, like empty text, is no number.
    if (text.empty())
        return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Saturates instead of overflowing: twenty nines give the int64 maximum, or its negation
        // with "-".
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::int32_t> parseDecimal32(std::string_view text)
{
    const auto value = parseDecimal64(text);
    // Out-of-range values, saturated ones included, give nullopt rather than a clamped value:
    // "3000000000" fails.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::string ipv6Literal(std::string_view host)
{
    // Brackets are dropped only as a pair.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return platform::isIPv6Address(host) ? std::string(host) : std::string();
}

} // namespace http
