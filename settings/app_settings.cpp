#include "settings/app_settings.h"

#include <cstdlib>

namespace zarvo {

std::string TrimApiBase(std::string base) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

AppSettings LoadAppSettings() {
    AppSettings settings;
    if (const char* fromEnvironment = std::getenv("ZARVO_API_BASE");
        fromEnvironment && *fromEnvironment) {
        settings.apiBase = fromEnvironment;
    }
    settings.apiBase = TrimApiBase(settings.apiBase);
    return settings;
}

}  // namespace zarvo
