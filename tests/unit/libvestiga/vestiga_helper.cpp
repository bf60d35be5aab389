// Runs the trace calls named on its command line, in order:
//   init PATH FLAGS | c TEXT | f TEXT | cf TEXT
#include <cstdlib>
#include <cstring>

#include "libvestiga/libvestiga.h"

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* op = argv[i];
        const char* arg = argv[i + 1];
        if (std::strcmp(op, "init") == 0 && i + 2 < argc) {
            vestiga_init(arg, static_cast<int>(std::strtol(argv[i + 2], nullptr, 0)));
            ++i;
        } else if (std::strcmp(op, "c") == 0) {
            cvestiga("%s", arg);
        } else if (std::strcmp(op, "f") == 0) {
            fvestiga("%s", arg);
        } else if (std::strcmp(op, "cf") == 0) {
            cfvestiga("%s", arg);
        } else {
            return 2;
        }
    }
    return 0;
}
