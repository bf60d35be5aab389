// hueweave-mangen: writes one manual page from its source and the help the
// built program prints. Run by the build; see manpage.h for the directives.
//
//   hueweave-mangen --program PATH --source NAME.1.in --output NAME.1
//                   [--name NAME] [--set KEY=VALUE]...
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dist/man/manpage.h"

namespace {

// The programs run with nothing of the builder's session: no display, no
// home folder to write into, English texts, and the folder paths their help
// shows in the generic form a reader of the page expects.
const char* const kEnvironment[] = {"LC_ALL=C", "PATH=/usr/bin:/bin",
                                    // A sanitizer build must not fail the page over the
                                    // program's few bytes still held at exit.
                                    "ASAN_OPTIONS=detect_leaks=0", nullptr};

// The limit covers one whole run's output, not a single wait, and each run of the program starts
// with a fresh 60 s.
constexpr int kTimeoutMs = 60000;

// Succeeds only when the program exits with 0 and has written something to standard output. Text
// is appended to out without clearing it, so the caller passes an empty string; otherwise the
// emptiness test at the end would say nothing. Standard error is collected only for the failure
// message.
bool RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& out,
                std::string& error)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made at 1 and 2 do not inherit close-on-exec, so the program keeps these two
    // while the original pipe ends vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        // These pointers go into the strings of storage, so they are taken only once it is
        // complete: a later insertion could move the strings and leave argv dangling.
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and it takes the path as
    // given without searching PATH.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                    const_cast<char* const*>(kEnvironment));
    posix_spawn_file_actions_destroy(&actions);
    // The write ends must be closed here: while this process held one, read would never report the
    // end of output and the loop would run into the deadline.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        error = "cannot run " + program + ": " + std::strerror(spawned);
        return false;
    }
    std::string err;
    // Both pipes are watched together. Draining one first could hang, because a program that fills
    // the other pipe blocks until somebody reads it.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    bool timedOut = false;
    while (open > 0) {
        // The remaining time is worked out anew on each pass, so a program that keeps printing
        // small pieces cannot extend its limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k].fd);
                // poll skips negative descriptors, so -1 retires the entry while index k still
                // matches its sink.
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) {
            close(p.fd);
        }
    }
    if (timedOut) {
        // The kill has to come before waitpid, which would otherwise wait for as long as the hung
        // program lives.
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string command = program;
    for (const std::string& a : args) {
        command += " " + a;
    }
    if (timedOut) {
        error = command + " did not end within " + std::to_string(kTimeoutMs / 1000) + " s";
        return false;
    }
    // Exit code 0 with no output is a failure too. The message shows the raw wait status, so on
    // Linux an exit code of 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
        error = command + " failed (status " + std::to_string(status) + "): " + err;
        return false;
    }
    return true;
}

int Usage()
{
    std::fputs(
        "Usage: hueweave-mangen --program PATH --source FILE --output FILE [--name NAME]\n"
        "                       [--set KEY=VALUE]...\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program;
    std::string sourcePath;
    std::string outputPath;
    hwman::PageInput input;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so a last argument without a successor is a usage error.
        if (i + 1 >= argc) {
            return Usage();
        }
        const std::string value = argv[++i];
        if (a == "--program") {
            program = value;
        } else if (a == "--source") {
            sourcePath = value;
        } else if (a == "--output") {
            outputPath = value;
        } else if (a == "--name") {
            input.program = value;
        } else if (a == "--set" && value.find('=') != std::string::npos) {
            // The first '=' splits: "KEY=a=b" stores "a=b" under "KEY". A repeated key keeps the
            // last value.
            const std::size_t eq = value.find('=');
            input.values[value.substr(0, eq)] = value.substr(eq + 1);
        } else {
            return Usage();
        }
    }
    if (program.empty() || sourcePath.empty() || outputPath.empty()) {
        return Usage();
    }
    if (input.program.empty()) {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
        // "build/hueweave-sim" gives "hueweave-sim".
        input.program = program.substr(program.rfind('/') + 1);
    }
    std::ifstream in(sourcePath, std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "hueweave-mangen: cannot read %s\n", sourcePath.c_str());
        return 1;
    }
    input.help = [&program](const std::vector<std::string>& args, std::string& text,
                            std::string& error) { return RunProgram(program, args, text, error); };
    std::string page;
    std::string error;
    if (!hwman::ExpandPage(source.str(), input, page, error)) {
        std::fprintf(stderr, "hueweave-mangen: %s: %s\n", sourcePath.c_str(), error.c_str());
        return 1;
    }
    // Through a temporary file, so an interrupted build leaves no half page
    // that looks up to date.
    const std::string temporary = outputPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << page;
        // Closing first flushes the buffer, so a full disk shows up in the test below and not
        // after the rename.
        out.close();
        if (!out) {
            std::fprintf(stderr, "hueweave-mangen: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    // The temporary file lies in the same folder as the page, so the rename replaces the old page
    // in one step.
    if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
        std::fprintf(stderr, "hueweave-mangen: cannot write %s: %s\n", outputPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
