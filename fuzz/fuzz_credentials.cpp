// The remembered account: user.ini read with the scrambler's decoder, written back and read
// again; and the scrambler itself, whose encoding any password must survive.
#include "fuzz/fuzz_support.h"
#include "settings/credential_store.h"
#include "settings/scrambler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using zarvo::fuzz::Check;

bool IsCapitalLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// EncryptString writes two capital letters a byte, and DecryptString undoes it.
void CheckScramblerRoundTrip(std::string_view plain, std::uint16_t key) {
    const std::string letters = zarvo::EncryptString(plain, key);
    Check(letters.size() == 2 * plain.size(), "not two letters a byte");
    Check(IsCapitalLetters(letters), "the scrambled text is not all capital letters");
    Check(zarvo::DecryptString(letters, key) == plain, "a scrambled text does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zarvo::fuzz::BytesOf(data, size);
    // The first two bytes double as a scrambler key, so keys other than the default are tried.
    const auto key = static_cast<std::uint16_t>(size >= 2 ? data[0] << 8 | data[1] : 0);

    // Any text, letters or not, decodes to one byte a pair.
    Check(zarvo::DecryptString(bytes, key).size() == size / 2, "not one byte a pair");
    CheckScramblerRoundTrip(bytes, key);

    const auto file = zarvo::fuzz::WriteScratchFile(zarvo::kCredentialFile, bytes);
    const zarvo::StoredAccount account = zarvo::LoadAccount(file);
    CheckScramblerRoundTrip(account.password, zarvo::ScrambleKey());

    // What was read is written back unchanged, whatever else the file holds.
    Check(zarvo::SaveAccount(file, account.userName, account.password),
          "an account read from user.ini cannot be written back");
    const zarvo::StoredAccount again = zarvo::LoadAccount(file);
    Check(again.userName == account.userName, "the user name changed on writing it back");
    Check(again.password == account.password, "the password changed on writing it back");
    Check(again.flag == 1, "the flag of a saved account is not 1");
    return 0;
}
