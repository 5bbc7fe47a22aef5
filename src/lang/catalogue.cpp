#include "lang/catalogue.h"

namespace zarvo {

// Where qt_add_translations embeds the catalogue of zarvo_en.ts (src/lang/CMakeLists.txt).
const char* const kEnglishCatalogue = ":/i18n/zarvo_en.qm";

}  // namespace zarvo
