// A name from the service (a task's, an account's) shown inside the program's own text. The
// service controls its characters: an override (U+202E) or an embedding it opens would run on over
// the text after it, and a stray isolate end (U+2069) would close an isolate the text opened. So
// the explicit bidirectional controls are taken out, and a name that still holds right-to-left
// characters (Hebrew, Arabic, ...) is isolated (FSI U+2068 … PDI U+2069), so that it reads as
// one unit and the words and digits beside it keep their order. A left-to-right name without
// controls stays byte for byte as it is. No Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo {

namespace bidi_detail {

// The code point of the UTF-8 sequence at `text[at]` and its length in bytes; a byte that begins
// no well-formed sequence stands for itself, one byte long.
inline char32_t Decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t size = 1;
    char32_t point = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        point = lead & 0x07;
    }
    if (size > 1) {
        if (at + size > text.size()) {
            length = 1;
            return lead;
        }
        for (std::size_t k = 1; k < size; ++k) {
            if ((byte(k) & 0xC0) != 0x80) {
                length = 1;
                return lead;
            }
            point = (point << 6) | (byte(k) & 0x3F);
        }
    }
    length = size;
    return point;
}

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI: the controls whose reach goes beyond one
// character. The marks (LRM, RLM, ALM) act on their neighbours only and stay.
constexpr bool IsExplicitControl(char32_t point) {
    return (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// The blocks of the right-to-left scripts, and the right-to-left mark: a generous test, as an
// isolate around a name that did not need one changes nothing that shows.
constexpr bool IsRightToLeft(char32_t point) {
    return (point >= 0x0590 && point <= 0x08FF) || point == 0x200F ||
           (point >= 0xFB1D && point <= 0xFDFF) || (point >= 0xFE70 && point <= 0xFEFF) ||
           (point >= 0x10800 && point <= 0x10FFF) || (point >= 0x1E800 && point <= 0x1EFFF);
}

}  // namespace bidi_detail

inline constexpr std::string_view kFirstStrongIsolate = "\u2068";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// `text` without its explicit bidirectional controls (embeddings, overrides, isolates), every
// other byte kept: for a field that stands alone, such as a cell of an exported file.
inline std::string WithoutBidiControls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        const char32_t point = bidi_detail::Decode(text, at, length);
        if (!bidi_detail::IsExplicitControl(point)) {
            kept.append(text.substr(at, length));
        }
        at += length;
    }
    return kept;
}

// `name` as it is shown within other text: without its explicit controls, and isolated when it
// holds right-to-left characters. Applied twice it gives what it gave once.
inline std::string ShownName(std::string_view name) {
    std::string kept = WithoutBidiControls(name);
    bool rightToLeft = false;
    for (std::size_t at = 0; at < kept.size() && !rightToLeft;) {
        std::size_t length = 1;
        rightToLeft = bidi_detail::IsRightToLeft(bidi_detail::Decode(kept, at, length));
        at += length;
    }
    if (!rightToLeft) {
        return kept;
    }
    return std::string(kFirstStrongIsolate) + kept + std::string(kPopDirectionalIsolate);
}

}  // namespace zarvo
