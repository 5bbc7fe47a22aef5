#include "settings/private_file.h"

#include "storage/staged_file.h"

namespace zarvo {

bool WritePrivateFileAtomically(const std::filesystem::path& file, std::string_view content,
                                mode_t mode) {
    StagedFile staged(file, mode);
    return staged.write(content) && staged.commit();
}

}  // namespace zarvo
