// The reversible scrambling that keeps the remembered password out of plain sight in user.ini.
// It is obfuscation, not encryption: the file itself is kept private to its owner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

// The initial state used for user.ini, from the setting ZARVO_SCRAMBLE_KEY (a number from 0 to
// 65535, decimal or 0x-prefixed hexadecimal) and otherwise kDefaultScrambleKey. Files written
// under one key read back only under the same key.
inline constexpr std::uint16_t kDefaultScrambleKey = 0x5A17;
std::uint16_t ScrambleKey();

// Scrambles the bytes of `text` and writes each scrambled byte as two capital letters.
std::string EncryptString(std::string_view text, std::uint16_t key);

// Undoes EncryptString. A final unpaired letter is ignored; pairs are not validated.
std::string DecryptString(std::string_view text, std::uint16_t key);

}  // namespace zarvo
