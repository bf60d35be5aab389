#include "tests/support/hwtest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace hwtest {

namespace {
std::string g_root;     // the process's folder; every sandbox lives below it
std::string g_sandbox;  // the sandbox in use: the running test's, else the process's
int g_counter = 0;
int g_tests = 0;
std::vector<std::string> g_environment;  // as the process started, before any test
std::vector<std::pair<std::string, void (*)()>>& Resets()
{
    static std::vector<std::pair<std::string, void (*)()>> resets;
    return resets;
}

// A sandbox's folders, made and named in the environment, and the prefix of
// its shared-memory objects.
void EnterSandbox(const std::string& dir, const std::string& shmPrefix)
{
    g_sandbox = dir;
    const std::string home = dir + "/home";
    const std::string config = dir + "/config";
    const std::string data = dir + "/data";
    const std::string runtime = dir + "/runtime";
    for (const auto& d : {home, config, data, runtime}) {
        fs::create_directories(d);
    }
    chmod(runtime.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HUEWEAVE_SHM_PREFIX", shmPrefix.c_str(), 1);
    // The machine-wide parameter folder must not leak into tests.
    setenv("HUEWEAVE_SYSTEM_DATA_DIR", (dir + "/system").c_str(), 1);
}

// Named mutexes that a killed helper left behind carry the sandbox's prefix;
// nobody else will ever open them.
void RemoveSharedMemory(const std::string& shmPrefix)
{
    std::error_code ec;
    const std::string stem = shmPrefix + "hwmx.";
    for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(stem, 0) == 0) {
            fs::remove(e.path(), ec);
        }
    }
}

bool KeepSandboxes()
{
    return std::getenv("HUEWEAVE_KEEP_SANDBOX") != nullptr;
}

std::string ProcessPrefix()
{
    return "hwt" + std::to_string(getpid());
}

std::string TestPrefix(int test)
{
    return ProcessPrefix() + "t" + std::to_string(test) + "x";
}

// Back to the environment the process started with: what one test set or
// removed is not seen by the next.
void RestoreEnvironment()
{
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const auto& name : names) {
        unsetenv(name.c_str());
    }
    for (const auto& entry : g_environment) {
        const auto eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}
}  // namespace

void InitSandbox()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/hwtest.XXXXXX";
    if (!mkdtemp(templ.data())) {
        throw std::runtime_error("cannot create the test sandbox");
    }
    g_root = templ;
    // What runs outside a test (static set-up, a suite's set-up) has a
    // private place too.
    EnterSandbox(g_root + "/process", ProcessPrefix());
    for (char** e = environ; e && *e; ++e) {
        g_environment.emplace_back(*e);
    }
}

void RemoveSandbox()
{
    if (!g_root.empty() && !KeepSandboxes()) {
        std::error_code ec;
        fs::remove_all(g_root, ec);
        RemoveSharedMemory(ProcessPrefix());
    }
}

void BeginTestSandbox()
{
    RestoreEnvironment();
    ++g_tests;
    EnterSandbox(g_root + "/test" + std::to_string(g_tests), TestPrefix(g_tests));
    for (const auto& [name, reset] : Resets()) {
        reset();
    }
}

void EndTestSandbox()
{
    const std::string dir = g_sandbox;
    RestoreEnvironment();
    g_sandbox = g_root + "/process";
    if (!KeepSandboxes()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        RemoveSharedMemory(TestPrefix(g_tests));
    }
}

bool AddResetHook(const char* name, void (*reset)())
{
    Resets().emplace_back(name, reset);
    return true;
}

namespace {
// Every test starts in a sandbox of its own, with the process-wide state the
// program keeps put back as a fresh process has it, so that a program run
// whole, shuffled or repeated behaves as each test run alone.
class SandboxPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { BeginTestSandbox(); }
    void OnTestEnd(const ::testing::TestInfo&) override { EndTestSandbox(); }
};
}  // namespace

void InstallSandboxPerTest()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);
}

const std::string& SandboxDir()
{
    return g_sandbox;
}

std::string MakeTempDir(const std::string& stem)
{
    const std::string dir = g_sandbox + "/" + stem + "." + std::to_string(++g_counter);
    fs::create_directories(dir);
    return dir;
}

std::string BinPath(const std::string& program)
{
    const char* dir = std::getenv("HUEWEAVE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + program;
}

int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env, int in, int out, int err)
{
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // dup2 clears close-on-exec on the copies, so only these three survive.
    const int fds[3] = {in, out, err};
    for (int target = 0; target < 3; ++target) {
        if (fds[target] == target) {
            fcntl(target, F_SETFD, 0);
        } else if (fds[target] >= 0) {
            dup2(fds[target], target);
        }
    }
    for (const auto& e : env) {
        putenv(strdup(e.c_str()));
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const std::string& input)
{
    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = Spawn(program, args, env, inPipe[0], outPipe[1], errPipe[1]);
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (!input.empty()) {
        (void)!write(inPipe[1], input.data(), input.size());
    }
    close(inPipe[1]);

    RunResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

}  // namespace hwtest

namespace hwtest {

XvfbServer::XvfbServer(int width, int height, int screens)
{
    if (const char* old = std::getenv("DISPLAY")) {
        m_hadDisplay = true;
        m_oldDisplay = old;
    }
    int fdPipe[2];
    if (pipe(fdPipe) != 0) {
        return;
    }
    // Made before the fork: the child of a threaded process only execs.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args{"Xvfb",     "-displayfd", std::to_string(fdPipe[1]),
                                  "-noreset", "-nolisten",  "tcp"};
    for (int s = 0; s < std::max(screens, 1); ++s) {
        args.insert(args.end(), {"-screen", std::to_string(s), screen});
    }
    args.insert(args.end(), {"+extension", "RANDR"});
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return;
    }
    if (pid == 0) {
        close(fdPipe[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fdPipe[1]);
    m_pid = pid;
    std::string number;
    char c = 0;
    pollfd pfd{fdPipe[0], POLLIN, 0};
    while (poll(&pfd, 1, 10000) > 0 && read(fdPipe[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(fdPipe[0]);
    if (number.empty()) {
        return;
    }
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    Client("setxkbmap", {"-option", "srvrkeys:none"});
}

XvfbServer::~XvfbServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_hadDisplay) {
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

RunResult XvfbServer::Client(const std::string& program, const std::vector<std::string>& args) const
{
    return Run(program, args, {"DISPLAY=" + m_display});
}

}  // namespace hwtest
