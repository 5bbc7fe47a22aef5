// User-visible texts of the plain C++ libraries, in a form the application can translate: the
// Chinese source text is a pattern with %1…%9 placeholders, filled with arguments that are texts
// themselves. The Chinese text is composed here; the application looks the pattern up by its
// context and composes the translation in the same way. No Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Marks a fixed source text for the translation catalogue; it stands as it is in C++.
#define ZARVO_TR_NOOP(context, source) source
// A translatable text with placeholders, filled through TrText::arg.
#define ZARVO_TR(context, source) ::zarvo::TrText::Source(context, source)
// The same with a count: %n in `source` is the number given to TrText::counting, and the
// translation has a form for each plural of the language.
#define ZARVO_TR_N(context, source) ::zarvo::TrText::Source(context, source)

namespace zarvo {

struct TrText {
    std::string context;  // empty: `pattern` is shown as it stands, never translated
    std::string pattern;
    std::vector<TrText> args;        // %1 is args[0]
    std::optional<long long> count;  // %n, where the text has a plural

    static TrText Source(std::string context, std::string pattern) {
        return {.context = std::move(context), .pattern = std::move(pattern)};
    }
    // A name, a number, a time: the same in every language.
    static TrText Plain(std::string text) { return {.pattern = std::move(text)}; }

    TrText counting(long long number) && {
        count = number;
        return std::move(*this);
    }

    TrText arg(TrText value) && {
        args.push_back(std::move(value));
        return std::move(*this);
    }
    TrText arg(std::string value) && { return std::move(*this).arg(Plain(std::move(value))); }
    TrText arg(const char* value) && { return std::move(*this).arg(Plain(value)); }
    TrText arg(long long number) && { return std::move(*this).arg(std::to_string(number)); }

    // The Chinese text.
    std::string str() const {
        const std::string counted = count ? FillCount(pattern, *count) : pattern;
        return args.empty()
                   ? counted
                   : Fill(counted, args.size(), [this](std::size_t k) { return args[k].str(); });
    }

    // `pattern` with every %n replaced by `number`.
    static std::string FillCount(const std::string& pattern, long long number) {
        std::string text;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'n') {
                text += std::to_string(number);
                ++i;
            } else {
                text += pattern[i];
            }
        }
        return text;
    }

    // `pattern` with every %N (N = 1…9, N <= `count`) replaced by `argText(N - 1)`; every other
    // character is kept.
    template <typename ArgText>
    static std::string Fill(const std::string& pattern, std::size_t count, ArgText argText) {
        std::string text;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const std::size_t slot = i + 1 < pattern.size() && pattern[i] == '%' &&
                                             pattern[i + 1] >= '1' && pattern[i + 1] <= '9'
                                         ? static_cast<std::size_t>(pattern[i + 1] - '1')
                                         : kNoSlot;
            if (slot == kNoSlot || slot >= count) {
                text += pattern[i];
            } else {
                text += argText(slot);
                ++i;
            }
        }
        return text;
    }

    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
};

}  // namespace zarvo
