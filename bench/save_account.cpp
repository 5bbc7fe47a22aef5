// zarvo-bench-account USER PASSWORD [FILE]: stores a remembered account the way the program
// does (default file: user.ini in the working directory), so that a benchmark can start the
// program with its automatic start.
#include "settings/credential_store.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s USER PASSWORD [FILE]\n", argv[0]);
        return 2;
    }
    const char* file = argc == 4 ? argv[3] : zarvo::kCredentialFile;
    if (!zarvo::SaveAccount(file, argv[1], argv[2])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file);
        return 1;
    }
    return 0;
}
