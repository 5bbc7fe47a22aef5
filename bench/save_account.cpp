// zarvo-bench-account USER PASSWORD [FILE]: stores a remembered account the way the program
// does (default file: user.ini in the working directory), so that a benchmark can start the
// program with its automatic start.
// zarvo-bench-account --further USER PASSWORD API_BASE [FILE]: stores the password of a further
// account at API_BASE the way the settings keep it in files (default file: accounts.ini in the
// working directory), so that the program starts that account too.
#include "settings/account_password_file.h"
#include "settings/credential_store.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--further") {
        if (argc < 5 || argc > 6) {
            std::fprintf(stderr, "usage: %s --further USER PASSWORD API_BASE [FILE]\n", argv[0]);
            return 2;
        }
        const char* file = argc == 6 ? argv[5] : zarvo::kAccountPasswordFile;
        if (!zarvo::SaveAccountPassword(file, argv[2], argv[4], argv[3])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file);
            return 1;
        }
        return 0;
    }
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
