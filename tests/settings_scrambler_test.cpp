// The password scrambling of user.ini: the letter encoding, the round trip and the key setting.
#include "settings/scrambler.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {
namespace {

// The pass written out from its definition, with wide unsigned arithmetic and explicit
// remainders, so that it shares no code or shortcuts with the library.
std::string ReferenceEncrypt(std::string_view text, unsigned key) {
    std::string letters;
    unsigned state = key;
    for (const char ch : text) {
        const unsigned in = static_cast<unsigned char>(ch);
        const unsigned out = (in ^ (state / 256)) % 256;
        letters += static_cast<char>('A' + out / 26);
        letters += static_cast<char>('A' + out % 26);
        state = ((out + state) * 0x6F35u + 0x2C51u) % 65536u;
    }
    return letters;
}

std::string ReferenceDecrypt(std::string_view text, unsigned key) {
    std::string plain;
    unsigned state = key;
    for (std::size_t k = 0; k + 1 < text.size(); k += 2) {
        const int high = static_cast<unsigned char>(text[k]);
        const int low = static_cast<unsigned char>(text[k + 1]);
        const auto in = static_cast<unsigned>(((26 * high + low - 1755) % 256 + 256) % 256);
        plain += static_cast<char>(in ^ (state / 256));
        state = ((in + state) * 0x6F35u + 0x2C51u) % 65536u;
    }
    return plain;
}

std::string AllByteValues() {
    std::string all;
    for (int value = 0; value < 256; ++value) {
        all += static_cast<char>(value);
    }
    return all;
}

const std::vector<std::uint16_t> kKeys = {0, 1, 0x00FF, 0x5A17, 0x8000, 0xFFFF};

TEST(ScramblerTest, SingleBytesRoundTripUnderEveryKey) {
    for (const std::uint16_t key : kKeys) {
        for (int value = 0; value < 256; ++value) {
            const std::string plain(1, static_cast<char>(value));
            const std::string letters = EncryptString(plain, key);
            ASSERT_EQ(letters.size(), 2u) << "key " << key << ", byte " << value;
            EXPECT_EQ(DecryptString(letters, key), plain) << "key " << key << ", byte " << value;
        }
    }
}

TEST(ScramblerTest, SingleBytesScrambleToDistinctPairs) {
    // The first byte is only XORed with the key's high byte, so the 256 values must give 256
    // different pairs; a collision would make two passwords indistinguishable.
    for (const std::uint16_t key : kKeys) {
        std::vector<std::string> seen;
        for (int value = 0; value < 256; ++value) {
            const std::string letters =
                EncryptString(std::string(1, static_cast<char>(value)), key);
            for (const auto& earlier : seen) {
                ASSERT_NE(letters, earlier) << "key " << key << ", byte " << value;
            }
            seen.push_back(letters);
        }
    }
}

TEST(ScramblerTest, AllByteValuesInOneStringRoundTrip) {
    const std::string all = AllByteValues();
    const std::string reversed(all.rbegin(), all.rend());
    for (const std::uint16_t key : kKeys) {
        for (const std::string& plain : {all, reversed, all + all}) {
            const std::string letters = EncryptString(plain, key);
            ASSERT_EQ(letters.size(), 2 * plain.size());
            EXPECT_EQ(DecryptString(letters, key), plain) << "key " << key;
        }
    }
}

TEST(ScramblerTest, Utf8PasswordsRoundTripByteForByte) {
    const std::vector<std::string> passwords = {
        "密码", "网站监视器2024", "pa网ss站", "ä€😀", "中文 密码 with blanks ",
    };
    for (const std::string& password : passwords) {
        const std::string letters = EncryptString(password, kDefaultScrambleKey);
        EXPECT_EQ(letters.size(), 2 * password.size()) << password;
        EXPECT_EQ(DecryptString(letters, kDefaultScrambleKey), password) << password;
    }
}

// Hand-worked values. With the key's high byte equal to b, a zero byte scrambles to b, which
// shows the letter encoding directly; "\0\0" under key 0 also shows the state step: the second
// state is 0 * 0x6F35 + 0x2C51, whose high byte 0x2C = 44 is written "BS".
struct KnownVector {
    std::string plain;
    std::uint16_t key;
    std::string letters;
};

void PrintTo(const KnownVector& vector, std::ostream* out) {
    *out << testing::PrintToString(vector.plain) << " under key " << vector.key;
}

class ScramblerKnownVectorTest : public testing::TestWithParam<KnownVector> {};

TEST_P(ScramblerKnownVectorTest, EncryptsToTheWorkedLetters) {
    const KnownVector& vector = GetParam();
    EXPECT_EQ(EncryptString(vector.plain, vector.key), vector.letters);
    EXPECT_EQ(DecryptString(vector.letters, vector.key), vector.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, ScramblerKnownVectorTest,
    testing::Values(KnownVector{std::string(1, '\0'), 0x0000, "AA"},
                    KnownVector{std::string(1, '\0'), 0x1900, "AZ"},  // 25
                    KnownVector{std::string(1, '\0'), 0x1A00, "BA"},  // 26
                    KnownVector{std::string(1, '\0'), 0x3300, "BZ"},  // 51
                    KnownVector{std::string(1, '\0'), 0x3400, "CA"},  // 52
                    KnownVector{std::string(1, '\0'), 0xFF00, "JV"},  // 255
                    KnownVector{std::string(1, '\0'), 0xFFFF, "JV"},  // low byte unused at first
                    KnownVector{"\x19", 0x0000, "AZ"}, KnownVector{"\xFF", 0x0000, "JV"},
                    KnownVector{"Z", kDefaultScrambleKey, "AA"},  // 'Z' == 0x5A
                    KnownVector{std::string(2, '\0'), 0x0000, "AABS"},
                    KnownVector{"", 0x1234, ""}));

TEST(ScramblerTest, MatchesAnIndependentReference) {
    const std::vector<std::string> texts = {
        "a",
        "password",
        "Zarvo 网站监视器",
        std::string(3, '\0'),
        AllByteValues(),
        std::string(1000, 'x'),
    };
    for (const std::uint16_t key : kKeys) {
        for (const std::string& text : texts) {
            EXPECT_EQ(EncryptString(text, key), ReferenceEncrypt(text, key))
                << "key " << key << ", text of " << text.size() << " bytes";
        }
    }
}

TEST(ScramblerTest, DecryptsAnyPairsByTheSameFormulaWithoutValidation) {
    // Lower-case letters, digits and punctuation are not rejected: each pair is reduced
    // modulo 256 like a pair of capitals. "ab" is 26 * 97 + 98 - 1755 = 865 = 97 (mod 256),
    // "09" is 26 * 48 + 57 - 1755 = -450 = 62 (mod 256).
    EXPECT_EQ(DecryptString("ab", 0), "a");
    EXPECT_EQ(DecryptString("09", 0), ">");
    const std::vector<std::string> texts = {"ab", "09", "zz!~", "AAab09ZZzz", "\xFF\x80", "JWKA"};
    for (const std::uint16_t key : kKeys) {
        for (const std::string& text : texts) {
            EXPECT_EQ(DecryptString(text, key), ReferenceDecrypt(text, key))
                << "key " << key << ", text " << text;
        }
    }
}

TEST(ScramblerTest, FinalUnpairedLetterIsIgnored) {
    for (const std::string& plain : {std::string(), std::string("a"), std::string("secret")}) {
        const std::string letters = EncryptString(plain, kDefaultScrambleKey);
        for (const char extra : {'A', 'Q', 'z', '0'}) {
            EXPECT_EQ(DecryptString(letters + extra, kDefaultScrambleKey), plain)
                << plain << " + " << extra;
        }
    }
    EXPECT_EQ(DecryptString("Q", kDefaultScrambleKey), "");
}

TEST(ScramblerTest, ZeroByteInTheMiddleIsStoredAsAAAndReadBack) {
    // Look for a printable password whose third byte scrambles to zero, so that the zero sits
    // between other bytes and anything that stops at a zero byte would lose the rest.
    std::string found;
    for (char a = '!'; a <= '~' && found.empty(); ++a) {
        for (char b = '!'; b <= '~' && found.empty(); ++b) {
            for (char c = '!'; c <= '~' && found.empty(); ++c) {
                const std::string candidate = std::string{a, b, c} + "tail";
                if (EncryptString(candidate, kDefaultScrambleKey).substr(4, 2) == "AA") {
                    found = candidate;
                }
            }
        }
    }
    ASSERT_FALSE(found.empty());
    const std::string letters = EncryptString(found, kDefaultScrambleKey);
    ASSERT_EQ(letters.size(), 2 * found.size());
    EXPECT_EQ(letters.substr(4, 2), "AA");
    EXPECT_EQ(letters, ReferenceEncrypt(found, kDefaultScrambleKey));
    EXPECT_EQ(DecryptString(letters, kDefaultScrambleKey), found);
}

TEST(ScramblerTest, IsDeterministicAndSharedPrefixesShareLetters) {
    struct Pair {
        std::string first;
        std::string second;
        std::size_t common;  // bytes the two share at the start
    };
    const std::vector<Pair> pairs = {
        {"secret1", "secret2", 6},
        {"abc", "abd", 2},
        {"", "x", 0},
        {"x", "y", 0},
        {"网站A", "网站B", 6},
        {std::string(40, 'p') + "1", std::string(40, 'p') + "2", 40},
    };
    for (const std::uint16_t key : kKeys) {
        for (const Pair& pair : pairs) {
            const std::string first = EncryptString(pair.first, key);
            const std::string second = EncryptString(pair.second, key);
            EXPECT_EQ(first, EncryptString(pair.first, key));
            EXPECT_EQ(first.substr(0, 2 * pair.common), second.substr(0, 2 * pair.common))
                << pair.first << " / " << pair.second;
            // The state is the same before the first differing byte, so its pair differs.
            if (pair.common < pair.first.size() && pair.common < pair.second.size()) {
                EXPECT_NE(first.substr(2 * pair.common, 2), second.substr(2 * pair.common, 2))
                    << pair.first << " / " << pair.second;
            }
        }
    }
}

TEST(ScramblerTest, OutputIsPairsOfCapitalsEachAtMost255) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 48);
    for (int round = 0; round < 500; ++round) {
        std::string plain(static_cast<std::size_t>(length(random)), '\0');
        for (char& ch : plain) {
            ch = static_cast<char>(byte(random));
        }
        const auto key = static_cast<std::uint16_t>(random());
        const std::string letters = EncryptString(plain, key);
        ASSERT_EQ(letters.size(), 2 * plain.size());
        for (std::size_t k = 0; k < letters.size(); k += 2) {
            const char high = letters[k];
            const char low = letters[k + 1];
            ASSERT_TRUE(high >= 'A' && high <= 'J') << letters;
            ASSERT_TRUE(low >= 'A' && low <= 'Z') << letters;
            ASSERT_LE(26 * (high - 'A') + (low - 'A'), 255) << letters;
        }
        ASSERT_EQ(DecryptString(letters, key), plain);
    }
}

TEST(ScramblerTest, ReadsBackOnlyUnderTheSameKey) {
    const std::string password = "password";
    // Keys that differ only in the low byte agree on the first pair and then part ways.
    const std::string under = EncryptString(password, 0x5A17);
    const std::string nearby = EncryptString(password, 0x5A18);
    EXPECT_EQ(under.substr(0, 2), nearby.substr(0, 2));
    EXPECT_NE(under, nearby);
    EXPECT_NE(DecryptString(under, 0x5A18), password);
    EXPECT_NE(DecryptString(under, 0x1234), password);
    EXPECT_EQ(DecryptString(under, 0x5A17), password);
}

// Sets or clears an environment variable for one test and puts the old value back afterwards.
using test::ScopedEnv;

struct KeySetting {
    std::optional<std::string> value;
    std::uint16_t expected;
};

void PrintTo(const KeySetting& setting, std::ostream* out) {
    *out << (setting.value ? testing::PrintToString(*setting.value) : "(unset)");
}

class ScrambleKeyTest : public testing::TestWithParam<KeySetting> {};

TEST_P(ScrambleKeyTest, ReadsTheSetting) {
    const ScopedEnv setting("ZARVO_SCRAMBLE_KEY", GetParam().value);
    EXPECT_EQ(ScrambleKey(), GetParam().expected) << GetParam().value.value_or("(unset)");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ScrambleKeyTest,
    testing::Values(
        KeySetting{std::nullopt, kDefaultScrambleKey}, KeySetting{"", kDefaultScrambleKey},
        KeySetting{"0x1234", 0x1234}, KeySetting{"4660", 4660}, KeySetting{"0", 0},
        KeySetting{"65535", 65535}, KeySetting{"0xFFFF", 0xFFFF}, KeySetting{"0xffff", 0xFFFF},
        // Decimal with leading zeros stays decimal: no octal.
        KeySetting{"010", 10}, KeySetting{"09", 9},
        // Anything else falls back to the default.
        KeySetting{"abc", kDefaultScrambleKey}, KeySetting{"70000", kDefaultScrambleKey},
        KeySetting{"65536", kDefaultScrambleKey}, KeySetting{"0x10000", kDefaultScrambleKey},
        KeySetting{"-1", kDefaultScrambleKey}, KeySetting{"12abc", kDefaultScrambleKey},
        KeySetting{"0x", kDefaultScrambleKey}, KeySetting{"0x-5", kDefaultScrambleKey},
        KeySetting{"99999999999999999999", kDefaultScrambleKey}));

}  // namespace
}  // namespace zarvo
