// Second process for the named-mutex tests.
//   hold NAME           lock, print "held <existed> <result>", release when stdin closes
//   probe NAME          print "<existed> <result of one try>"
//   count NAME FILE N   N times: lock, increment the number in FILE slowly, unlock
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/cnamedmutex.h"

namespace {

const char* ResultText(CNamedMutex::LockResult r)
{
    switch (r) {
        case CNamedMutex::LockResult::Granted:
            return "granted";
        case CNamedMutex::LockResult::Abandoned:
            return "abandoned";
        case CNamedMutex::LockResult::TimedOut:
            return "timeout";
        default:
            return "error";
    }
}

int ReadNumber(const std::string& file)
{
    std::ifstream in(file);
    int n = 0;
    in >> n;
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 2;
    }
    const std::string cmd = argv[1];
    CNamedMutex mx;
    bool existed = false;
    if (!mx.Create(argv[2], &existed)) {
        std::puts("create-failed");
        return 1;
    }
    if (cmd == "hold") {
        const auto r = mx.Lock(CNamedMutex::kInfinite);
        std::printf("held %d %s\n", existed ? 1 : 0, ResultText(r));
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        mx.Unlock();
        return 0;
    }
    if (cmd == "probe") {
        const auto r = mx.Lock(CNamedMutex::kTryOnce);
        std::printf("%d %s\n", existed ? 1 : 0, ResultText(r));
        if (r == CNamedMutex::LockResult::Granted || r == CNamedMutex::LockResult::Abandoned) {
            mx.Unlock();
        }
        return 0;
    }
    if (cmd == "count" && argc == 5) {
        const std::string file = argv[3];
        const int n = std::atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            const auto r = mx.Lock(CNamedMutex::kInfinite);
            if (r != CNamedMutex::LockResult::Granted && r != CNamedMutex::LockResult::Abandoned) {
                return 1;
            }
            // Read, yield, write: without exclusion the other process's
            // increments get lost in between.
            const int v = ReadNumber(file);
            std::this_thread::yield();
            std::ofstream(file, std::ios::trunc) << v + 1;
            mx.Unlock();
        }
        return 0;
    }
    return 2;
}
