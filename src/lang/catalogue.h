// The program's translation catalogues, embedded by the build: the English one of every text of
// src/ (the Chinese texts are the source).
#pragma once

namespace zarvo {

// The resource path of the English catalogue.
extern const char* const kEnglishCatalogue;

}  // namespace zarvo
