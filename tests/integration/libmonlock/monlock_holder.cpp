// Takes and holds monitor locks on command, as another application of the
// machine would. One command per line on standard input, one answer per line
// (the result in hex):
//   init | release | order F S | orderunlock F S | short F S WAIT |
//   shortunlock F S | long F S | longunlock F S
// Every lock is taken and released by the main thread.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "libmonlock/libmonlock.h"

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        std::string first;
        std::string second;
        int wait = 0;
        in >> command >> first >> second >> wait;
        const char* f = first.c_str();
        const char* s = second.c_str();
        int result = QML_FAILED;
        if (command == "init") {
            result = QMLInit();
        } else if (command == "release") {
            result = QMLRelease();
        } else if (command == "order") {
            result = QMLOrderLock("holder", f, s);
        } else if (command == "orderunlock") {
            result = QMLOrderUnlock("holder", f, s);
        } else if (command == "short") {
            result = QMLShortProcLock("holder", f, s, wait);
        } else if (command == "shortunlock") {
            result = QMLShortProcUnlock("holder", f, s);
        } else if (command == "long") {
            result = QMLLongProcLock("holder", f, s);
        } else if (command == "longunlock") {
            result = QMLLongProcUnlock("holder", f, s);
        }
        std::printf("%08x\n", static_cast<unsigned>(result));
        std::fflush(stdout);
    }
    return 0;
}
