#include "settings/scrambler.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace zarvo {

namespace {

constexpr std::uint16_t kMultiplier = 0x6F35;
constexpr std::uint16_t kAddend = 0x2C51;

// The state advances from the scrambled byte in both directions, which is what lets the same
// initial key undo the pass.
std::uint16_t NextState(std::uint16_t state, unsigned char scrambled) {
    return static_cast<std::uint16_t>((scrambled + state) * kMultiplier + kAddend);
}

unsigned char HighByte(std::uint16_t state) {
    return static_cast<unsigned char>(state >> 8);
}

}  // namespace

std::uint16_t ScrambleKey() {
    const char* setting = std::getenv("ZARVO_SCRAMBLE_KEY");
    if (!setting || !*setting) {
        return kDefaultScrambleKey;
    }
    // Decimal, or hexadecimal after "0x". A leading zero does not make it octal, and signs,
    // blanks and trailing characters make the whole setting invalid.
    std::string_view text = setting;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
        return kDefaultScrambleKey;
    }
    return static_cast<std::uint16_t>(value);
}

std::string EncryptString(std::string_view text, std::uint16_t key) {
    std::string letters;
    letters.reserve(text.size() * 2);
    std::uint16_t state = key;
    for (const char plain : text) {
        const auto scrambled =
            static_cast<unsigned char>(static_cast<unsigned char>(plain) ^ HighByte(state));
        letters += static_cast<char>('A' + scrambled / 26);
        letters += static_cast<char>('A' + scrambled % 26);
        state = NextState(state, scrambled);
    }
    return letters;
}

std::string DecryptString(std::string_view text, std::uint16_t key) {
    const std::size_t count = text.size() / 2;
    std::string plain;
    plain.reserve(count);
    std::uint16_t state = key;
    for (std::size_t k = 0; k < count; ++k) {
        const auto high = static_cast<unsigned char>(text[2 * k]);
        const auto low = static_cast<unsigned char>(text[2 * k + 1]);
        // 26 * (high - 'A') + (low - 'A'), taken modulo 256 for pairs of any bytes.
        const auto scrambled = static_cast<unsigned char>((26 * high + low - 1755) & 0xFF);
        plain += static_cast<char>(scrambled ^ HighByte(state));
        state = NextState(state, scrambled);
    }
    return plain;
}

}  // namespace zarvo
