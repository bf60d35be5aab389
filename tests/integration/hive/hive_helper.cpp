// Second process for the hive tests.
//   write FILE PREFIX N   sets the values PREFIX0 .. PREFIX<N-1> (DWORD i), one write each
//   churn FILE            rewrites a large value without end, saying "ready" after the first
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/creghive.h"

namespace {

const std::string kKey = "Software\\Quorvi\\Hueweave\\Test";

std::string Dword(unsigned v)
{
    std::string d;
    for (int i = 0; i < 4; ++i) {
        d.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 2;
    }
    const std::string cmd = argv[1];
    CRegHive hive(argv[2]);
    if (cmd == "write" && argc == 5) {
        const std::string prefix = argv[3];
        const int n = std::atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            if (!hive.SetValue(kKey, prefix + std::to_string(i), kRegDword,
                               Dword(static_cast<unsigned>(i)))) {
                return 1;
            }
        }
        return 0;
    }
    if (cmd == "churn") {
        for (unsigned round = 0;; ++round) {
            const std::string text(4000 + round % 997, static_cast<char>('a' + round % 26));
            if (!hive.SetValue(kKey, "Big" + std::to_string(round % 7), kRegSz, text + '\0')) {
                return 1;
            }
            if (round == 0) {
                std::puts("ready");
                std::fflush(stdout);
            }
        }
    }
    return 2;
}
