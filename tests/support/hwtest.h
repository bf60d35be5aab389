#pragma once
// Helpers shared by the test programs.

#include <string>
#include <vector>

namespace hwtest {

// The private folder the running test has to itself (outside a test: the
// process's); HOME, the XDG folders and the machine-wide parameter folder
// live below it, and HUEWEAVE_SHM_PREFIX keeps its shared-memory objects
// apart. Each test starts with a fresh one and the environment the process
// started with.
const std::string& SandboxDir();

// The test mains: the process's sandbox, made before and removed after
// the tests, and a fresh sandbox for each test.
void InitSandbox();
void RemoveSandbox();
void InstallSandboxPerTest();

// State that the program legitimately keeps for the whole process (an
// instance, a memory of the last poll, the chosen language) is put back as a
// fresh process has it before every test: `reset` is called at each test's
// start, after its sandbox is made. Returns true, so that a test file can
// register at namespace scope:
//   const bool kReset = hwtest::AddResetHook("poll memory", &ResetPollMemoryForTests);
bool AddResetHook(const char* name, void (*reset)());

// A fresh empty folder below the sandbox.
std::string MakeTempDir(const std::string& stem = "tmp");

// Path of one of our programs in the build tree (bin/).
std::string BinPath(const std::string& program);

struct RunResult {
    int exitCode = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell), waits for it and returns what it
// printed. Extra environment entries are "NAME=value".
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, const std::string& input = {});

// Starts a program (no shell) with the given descriptors as its standard
// input, output and error (-1 keeps ours) and extra "NAME=value" entries in
// its environment. Descriptors are expected to be close-on-exec, so that a
// child started later never holds another child's pipe ends. -1 on failure.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env, int in, int out, int err);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace hwtest

namespace hwtest {

// A private X server for one test: Xvfb started with -noreset on a display
// number it picks itself, the console-switching keys switched off, and
// DISPLAY pointing at it while the object lives.
class XvfbServer {
public:
    // screens > 1: that many X screens of this size (each with its own
    // RandR output, all named alike).
    explicit XvfbServer(int width = 1920, int height = 1080, int screens = 1);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Ok() const { return m_pid > 0 && !m_display.empty(); }
    const std::string& Display() const { return m_display; }

    // Runs an X client (xrandr, xdotool, ...) against this server.
    RunResult Client(const std::string& program, const std::vector<std::string>& args) const;

private:
    int m_pid = -1;
    std::string m_display;
    std::string m_oldDisplay;
    bool m_hadDisplay = false;
};

}  // namespace hwtest
