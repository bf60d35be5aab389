// Second process for the monitor access guard tests.
//   count FILE N   N times under a guard (and a nested one): increment the number in FILE slowly
//   hold           takes the guard, prints "held", keeps it until stdin closes
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "settings/cmonitoraccessguard.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "count" && argc == 4) {
        const std::string file = argv[2];
        const int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i) {
            CMonitorAccessGuard guard;
            CMonitorAccessGuard nested;
            if (!guard.Owned() || !nested.Owned()) {
                return 1;
            }
            int v = 0;
            std::ifstream(file) >> v;
            std::this_thread::yield();
            std::ofstream(file, std::ios::trunc) << v + 1;
        }
        return 0;
    }
    if (cmd == "hold") {
        CMonitorAccessGuard guard;
        std::puts(guard.Owned() ? "held" : "unowned");
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        return 0;
    }
    return 2;
}
