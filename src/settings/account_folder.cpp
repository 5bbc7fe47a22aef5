#include "settings/account_folder.h"

#include "settings/app_settings.h"

#include <cstdint>
#include <string_view>

namespace zarvo {

namespace {

constexpr std::size_t kReadableLength = 32;

// FNV-1a, 64 bits: fixed by its definition, so the same on every run and every machine.
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool IsReadable(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The user name's readable characters, each run of others one '_'; it begins with a letter or
// a digit (a leading '-' would read as an option to a shell command) and ends with no '_'.
std::string ReadablePart(std::string_view userName) {
    std::string part;
    for (const char c : userName) {
        if (part.size() == kReadableLength) {
            break;
        }
        if (IsReadable(c) && !(part.empty() && (c == '-' || c == '_'))) {
            part += c;
        } else if (!part.empty() && part.back() != '_') {
            part += '_';
        }
    }
    while (!part.empty() && part.back() == '_') {
        part.pop_back();
    }
    return part.empty() ? std::string("account") : part;
}

}  // namespace

std::string AccountFolderName(const std::string& userName, const std::string& apiBase) {
    // The user name's length goes first, so that no two pairs run together into the same bytes.
    const std::string address = TrimApiBase(apiBase);
    std::uint64_t hash = Fnv1a(std::to_string(userName.size()) + ':');
    hash = Fnv1a(userName, hash);
    hash = Fnv1a(address, Fnv1a(std::string_view("\0", 1), hash));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int at = 15; at >= 0; --at, hash >>= 4) {
        hex[static_cast<std::size_t>(at)] = kDigits[hash & 0xF];
    }
    return ReadablePart(userName) + '-' + hex;
}

std::filesystem::path AccountFolder(const std::string& userName, const std::string& apiBase) {
    return std::filesystem::path(kAccountsFolder) / AccountFolderName(userName, apiBase);
}

std::string FurtherAccountMuteSection(const std::string& userName, const std::string& apiBase) {
    return AccountFolder(userName, apiBase).generic_string();
}

}  // namespace zarvo
