// Prints the start-at-logon entry for a program and a working directory, so that the package
// test can validate it as a desktop session would read it.
// Usage: zarvo-autostart-entry <program> <working directory>
#include "settings/autostart.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program> <working directory>\n", argv[0]);
        return 2;
    }
    std::fputs(zarvo::AutostartEntry(argv[1], argv[2]).c_str(), stdout);
    return 0;
}
