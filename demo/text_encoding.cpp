/*
 * Converts a whole string through one iconv descriptor, which a smart pointer closes on every
 * return path; the output buffer grows until the input is used up or iconv fails for a reason
 * other than lack of room.
 */
#include "demo/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace zarvo::demo {

namespace {

struct IconvCloser {
    void operator()(iconv_t descriptor) const { iconv_close(descriptor); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenConverter(const char* toEncoding, const char* fromEncoding) {
    iconv_t descriptor = iconv_open(toEncoding, fromEncoding);
    // iconv_open reports failure as -1, which a smart pointer would take for a real handle and
    // later close, so it becomes null here.
    if (descriptor == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
        return nullptr;
    }
    return IconvHandle(descriptor);
}

}  // namespace

std::optional<std::string> ConvertUtf8ToGb18030(std::string_view utf8) {
    const IconvHandle converter = OpenConverter("GB18030", "UTF-8");
    if (!converter) {
        return std::nullopt;
    }
    // iconv wants a mutable input pointer, so work on a copy.
    std::string input(utf8);
    char* inputCursor = input.data();
    std::size_t inputLeft = input.size();

    // One UTF-8 byte never becomes more than two GB18030 bytes; grow anyway if that is wrong.
    std::string output(input.size() * 2 + 16, '\0');
    // Kept as an offset because resize may move the buffer. iconv also advances inputCursor, so
    // each round continues where the last stopped.
    std::size_t written = 0;
    while (inputLeft > 0) {
        char* outputCursor = output.data() + written;
        std::size_t outputLeft = output.size() - written;
        const std::size_t result =
            iconv(converter.get(), &inputCursor, &inputLeft, &outputCursor, &outputLeft);
        written = output.size() - outputLeft;
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno != E2BIG) {
            return std::nullopt;
        }
        // Ten input bytes start with 36 bytes of room, then get 72.
        output.resize(output.size() * 2);
    }
    output.resize(written);
    return output;
}

}  // namespace zarvo::demo
