// The Exec and Path values of the autostart entry: any program path and any working folder,
// quoted and escaped, must decode back to exactly that path the way a desktop environment reads
// them, and stay on one line each; the Exec line starts that path with the option that starts
// it hidden.
#include "fuzz/fuzz_support.h"
#include "settings/autostart.h"
#include "tests/support/desktop_entry_decode.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zarvo::fuzz::Check;
using zarvo::test::DecodeExecArgument;
using zarvo::test::DecodeExecArguments;
using zarvo::test::DecodeStringValue;

std::size_t LineBreaks(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += c == '\n' || c == '\r';
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string program(zarvo::fuzz::BytesOf(data, size));
    const std::string value = zarvo::DesktopExecValue(program);
    Check(LineBreaks(value) == 0, "the Exec value holds a line break");
    Check(DecodeExecArgument(value) == program, "the Exec value does not decode to the path");

    const std::string folderValue = zarvo::DesktopStringValue(program);
    Check(LineBreaks(folderValue) == 0, "the Path value holds a line break");
    Check(DecodeStringValue(folderValue) == program, "the Path value does not decode to the path");

    const std::string entry = zarvo::AutostartEntry(program, program);
    Check(LineBreaks(entry) == LineBreaks(zarvo::AutostartEntry("/usr/bin/Zarvo", "/home/u")),
          "a path changed the number of lines of the entry");
    const std::string execValue = value + " " + zarvo::kMinimizedOption;
    Check(entry.find("\nExec=" + execValue + "\n") != std::string::npos,
          "the entry does not carry the Exec value on a line of its own");
    Check(DecodeExecArguments(execValue) ==
              std::vector<std::string>{program, zarvo::kMinimizedOption},
          "the Exec line does not decode to the path and the option");
    return 0;
}
