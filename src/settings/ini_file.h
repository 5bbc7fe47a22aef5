// The INI files of the settings: how they are read. Included only
// by the settings' own sources, which link SimpleIni.
#pragma once

#include <SimpleIni.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace zarvo {

// An INI file as the settings read and write it: UTF-8, one value a key, no multi-line values,
// written as "key=value".
template <typename SimpleIni>
class BasicIniFile : public SimpleIni {
public:
    BasicIniFile() : SimpleIni(/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false) {
        this->SetSpaces(false);
    }
};

// Sections and keys compared case-insensitively.
using IniFile = BasicIniFile<CSimpleIniA>;
// Sections and keys compared exactly.
using CaseSensitiveIniFile = BasicIniFile<CSimpleIniCaseA>;

enum class IniLoad {
    Loaded,
    Missing,     // no file of that name
    Unreadable,  // something is there, but it could not be read as a file
};

// Loads `file` into `ini`, only when it is a regular file: SimpleIni sizes its buffer from the
// end offset it seeks to, which for a folder is a huge number, and would wait forever on a FIFO.
template <typename SimpleIni>
IniLoad LoadIniFile(const std::filesystem::path& file, BasicIniFile<SimpleIni>& ini) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::not_found) {
        return IniLoad::Missing;
    }
    if (type != std::filesystem::file_type::regular || ini.LoadFile(file.c_str()) < 0) {
        return IniLoad::Unreadable;
    }
    return IniLoad::Loaded;
}

}  // namespace zarvo
