/*
 * Builds compressed streams bit by bit for the unzip tests. BitWriter packs values least
 * significant bit first into bytes, and opens a new zero byte whenever the bit count reaches a
 * multiple of 8. PrefixCode turns code lengths into canonical codes, which are sent most
 * significant bit first through BitWriter::code. The deflate helpers map lengths and distances to
 * symbols plus extra bits using the RFC 1951 tables. They also supply the fixed codes and write
 * block headers, matches and dynamic headers, and literalStream and compressedStream put whole
 * single-block streams together from these parts. implodeTree writes code lengths in the run form
 * that implode trees use.
 */
#include "stream_writer.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace unzip_test {

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Bit k of value goes to bit m_bitCount % 8 of the last byte. For example, bits(0b101, 3) on an
// empty writer gives the byte 0x05 and a count of 3. Bits of value above count are ignored.
void BitWriter::bits(std::uint32_t value, unsigned count)
{
    for (unsigned k = 0; k < count; ++k) {
        // A new zero byte is opened only when the previous one is full, so the vector never holds
        // a byte that no bit has reached.
        if (m_bitCount % 8 == 0)
            m_bytes.push_back(0);
        if ((value >> k) & 1)
            m_bytes.back() |= static_cast<std::uint8_t>(1u << (m_bitCount % 8));
        ++m_bitCount;
    }
}

// Bit length-1 goes first, so the code 0b110 of length 3 is sent as 1, 1, 0, the order in which a
// decoder reading one bit at a time walks the code tree.
void BitWriter::code(std::uint32_t code, unsigned length)
{
    for (unsigned k = length; k-- > 0;)
        bits((code >> k) & 1, 1);
}

// Pads with zero bits, and does nothing when already on a byte boundary, as stored blocks need.
void BitWriter::alignToByte()
{
    while (m_bitCount % 8 != 0)
        bits(0, 1);
}

Bytes BitWriter::bytes() const
{
    return m_bytes;
}

// Lengths must be 0..16, the size of the count table. For example, lengths {2,1,3,3} give
// next[1]=0, next[2]=2 and next[3]=6, so the codes are 10, 0, 110 and 111.
PrefixCode::PrefixCode(std::vector<unsigned> lengths)
    : m_lengths(std::move(lengths)), m_codes(m_lengths.size(), 0)
{
    std::array<unsigned, 17> count{};
    for (const unsigned length : m_lengths)
        ++count[length];
    // Unused symbols (length 0) are dropped from the count, so they take no code space when the
    // first code of each length is computed.
    count[0] = 0;
    std::array<std::uint32_t, 17> next{};
    std::uint32_t code = 0;
    for (unsigned bits = 1; bits <= 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    // Symbols of equal length get consecutive codes in symbol order, which is what makes the code
    // canonical.
    for (std::size_t symbol = 0; symbol < m_lengths.size(); ++symbol) {
        if (m_lengths[symbol] != 0)
            m_codes[symbol] = next[m_lengths[symbol]]++;
    }
}

void PrefixCode::put(BitWriter& out, unsigned symbol, bool inverted) const
{
    // at() rejects symbols beyond the table, and a zero length means the symbol was given no code.
    const unsigned length = m_lengths.at(symbol);
    if (length == 0)
        throw std::logic_error("symbol without a code");
    const std::uint32_t mask = (1u << length) - 1;
    // The mask keeps the flipped value to the code's own length. With length 3, code 0b110 is sent
    // as 0b001.
    out.code(inverted ? ~m_codes[symbol] & mask : m_codes[symbol], length);
}

namespace deflate {
namespace {

// The base length of each symbol 257..285, with kLengthExtra giving the extra bits that select
// within its range. lengthCode searches from the top, so 258 always takes symbol 285 with no extra
// bits.
constexpr std::array<unsigned, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<unsigned, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Codes 28 and 29 carry 13 extra bits, so the last one reaches 24577 + 8191 = 32768.
constexpr std::array<unsigned, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<unsigned, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                     4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                     9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A complete code over the 19 code-length symbols: 13 codes of 4 bits and 6 of 5 bits.
std::vector<unsigned> codeLengthLengths()
{
    // The Kraft sum is 13/16 + 6/32 = 1, so every bit pattern leads to a symbol.
    std::vector<unsigned> lengths(19, 4);
    for (unsigned symbol = 13; symbol < 19; ++symbol)
        lengths[symbol] = 5;
    return lengths;
}

// RFC 1951 sends the code-length code lengths in this order. dynamicHeader writes all 19 of them.
constexpr std::array<unsigned, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

} // namespace

// The first base not above the length wins. 10 gives symbol 264 with no extra bits, and 11 gives
// 265 with one extra bit of value 0. Lengths below 3 throw.
CodeWithExtra lengthCode(unsigned length)
{
    for (std::size_t k = kLengthBase.size(); k-- > 0;) {
        if (length >= kLengthBase[k])
            return {static_cast<unsigned>(257 + k), kLengthExtra[k], length - kLengthBase[k]};
    }
    throw std::logic_error("length below 3");
}

// Distance 6 falls under base 5, which is code 4 with one extra bit of value 1. Distance 0 throws.
CodeWithExtra distanceCode(unsigned distance)
{
    for (std::size_t k = kDistanceBase.size(); k-- > 0;) {
        if (distance >= kDistanceBase[k])
            return {static_cast<unsigned>(k), kDistanceExtra[k], distance - kDistanceBase[k]};
    }
    throw std::logic_error("distance below 1");
}

const PrefixCode& fixedLiterals()
{
    // Built once, on first use, from the RFC 1951 fixed lengths: 8 bits for 0..143 and 280..287, 9
    // for 144..255, and 7 for 256..279.
    static const PrefixCode code = [] {
        std::vector<unsigned> lengths(288, 8);
        for (unsigned s = 144; s < 256; ++s)
            lengths[s] = 9;
        for (unsigned s = 256; s < 280; ++s)
            lengths[s] = 7;
        return PrefixCode(lengths);
    }();
    return code;
}

const PrefixCode& fixedDistances()
{
    // All 32 distance codes get 5 bits, as in the fixed code, though deflate defines only 0..29.
    static const PrefixCode code(std::vector<unsigned>(32, 5));
    return code;
}

void blockHeader(BitWriter& out, bool last, unsigned type)
{
    // BFINAL, then the two BTYPE bits (0 stored, 1 fixed, 2 dynamic), each least significant bit
    // first.
    out.bits(last ? 1 : 0, 1);
    out.bits(type, 2);
}

void match(BitWriter& out, const PrefixCode& literals, const PrefixCode& distances, unsigned length,
           unsigned distance)
{
    // The length symbol goes through the literal/length code and the distance code through the
    // distance code. Their extra bits go through bits(), least significant first, unlike the
    // Huffman codes.
    const CodeWithExtra l = lengthCode(length);
    literals.put(out, l.code);
    out.bits(l.extraValue, l.extraBits);
    const CodeWithExtra d = distanceCode(distance);
    distances.put(out, d.code);
    out.bits(d.extraValue, d.extraBits);
}

void dynamicHeader(BitWriter& out, bool last, unsigned nl, unsigned nd,
                   const std::vector<CodeLengthSymbol>& symbols)
{
    blockHeader(out, last, 2);
    // HLIT and HDIST are sent as counts minus 257 and minus 1, in 5 bits each, so nl must be
    // 257..288 and nd 1..32.
    out.bits(nl - 257, 5);
    out.bits(nd - 1, 5);
    // HCLEN of 15 announces all 19 code-length code lengths, each in 3 bits.
    out.bits(19 - 4, 4);
    const PrefixCode codeLengths(codeLengthLengths());
    for (const unsigned symbol : kCodeLengthOrder)
        out.bits(codeLengths.lengths()[symbol], 3);
    // Symbols 0..15 are lengths sent as they are. 16, 17 and 18 are repeats, with their counts in
    // the extra bits that follow.
    for (const CodeLengthSymbol& s : symbols) {
        codeLengths.put(out, s.symbol);
        if (s.symbol == 16)
            out.bits(s.extra, 2);
        else if (s.symbol == 17)
            out.bits(s.extra, 3);
        else if (s.symbol == 18)
            out.bits(s.extra, 7);
    }
}

// One code-length symbol per length and no repeats, so every length must be at most 15.
void dynamicHeader(BitWriter& out, bool last, const std::vector<unsigned>& literalLengths,
                   const std::vector<unsigned>& distanceLengths)
{
    std::vector<CodeLengthSymbol> symbols;
    for (const unsigned length : literalLengths)
        symbols.push_back({length});
    for (const unsigned length : distanceLengths)
        symbols.push_back({length});
    dynamicHeader(out, last, static_cast<unsigned>(literalLengths.size()),
                  static_cast<unsigned>(distanceLengths.size()), symbols);
}

Bytes literalStream(std::string_view text)
{
    BitWriter out;
    blockHeader(out, true, 1);
    // Every byte becomes a fixed-code literal, and symbol 256 then ends the block.
    for (const char c : text)
        fixedLiterals().put(out, static_cast<unsigned char>(c));
    fixedLiterals().put(out, 256);
    return out.bytes();
}

// Greedy LZ77 over a single fixed block. For "abcabcabc", a, b and c go out as literals. At
// position 3 the key "abc" points back to 0, and the bytes agree up to the end, so a single match
// of length 6 at distance 3 follows.
Bytes compressedStream(std::string_view text)
{
    constexpr std::size_t kWindow = 32768;
    constexpr std::size_t kLongest = 258;
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    // Packs three bytes into a 24-bit key. It is called only where three bytes remain.
    const auto keyAt = [&](std::size_t at) {
        return static_cast<std::uint32_t>(byteAt(at) | byteAt(at + 1) << 8 | byteAt(at + 2) << 16);
    };
    std::unordered_map<std::uint32_t, std::size_t> latest; // three bytes -> where last seen
    const auto remember = [&](std::size_t at) {
        if (at + 3 <= text.size())
            latest[keyAt(at)] = at;
    };
    BitWriter out;
    blockHeader(out, true, 1);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        std::size_t from = 0;
        if (at + 3 <= text.size()) {
            const auto found = latest.find(keyAt(at));
            // The distance may not exceed 32768, the largest deflate distance. The compare loop
            // may run into the current position, which deflate allows for overlapping copies.
            if (found != latest.end() && at - found->second <= kWindow) {
                from = found->second;
                while (at + length < text.size() && length < kLongest &&
                       text[from + length] == text[at + length])
                    ++length;
            }
        }
        // Fewer than 3 agreeing bytes, or no earlier occurrence, goes out as a literal, since
        // deflate matches are at least 3 long.
        if (length < 3) {
            fixedLiterals().put(out, byteAt(at));
            remember(at++);
            continue;
        }
        match(out, fixedLiterals(), fixedDistances(), static_cast<unsigned>(length),
              static_cast<unsigned>(at - from));
        // Every position the match covers is remembered, so later matches can start inside it.
        for (const std::size_t end = at + length; at < end;)
            remember(at++);
    }
    fixedLiterals().put(out, 256);
    return out.bytes();
}

} // namespace deflate

// Each run byte holds count-1 in the high nibble and length-1 in the low one, so lengths must be
// 1..16, and runs are cut at 16. Lengths {4,4,4,7} give the runs 0x23 and 0x06.
Bytes implodeTree(const std::vector<unsigned>& lengths)
{
    Bytes runs;
    for (std::size_t k = 0; k < lengths.size();) {
        std::size_t count = 1;
        while (k + count < lengths.size() && lengths[k + count] == lengths[k] && count < 16)
            ++count;
        runs.push_back(static_cast<std::uint8_t>(((count - 1) << 4) | (lengths[k] - 1)));
        k += count;
    }
    Bytes tree;
    // The leading byte is the number of runs minus one. For the example above the tree is 0x01,
    // 0x23, 0x06.
    tree.push_back(static_cast<std::uint8_t>(runs.size() - 1));
    for (const std::uint8_t run : runs)
        tree.push_back(run);
    return tree;
}

} // namespace unzip_test
