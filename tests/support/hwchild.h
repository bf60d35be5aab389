#pragma once
// A second process for cross-process tests: started with pipes on its
// standard input and output, read line by line, killed at will.

#include <sys/types.h>

#include <string>
#include <vector>

namespace hwtest {

class Child {
public:
    // errFile: a file that receives its standard error (created or
    // truncated); empty keeps the caller's.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& errFile = {});
    ~Child();  // kills the process with SIGKILL when it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Next line of its standard output without the newline; false on end of
    // output or when nothing came within the timeout.
    bool ReadLine(std::string& line, int timeoutMs = 20000);
    // Writes to its standard input.
    bool Write(const std::string& text);
    // One command line to a helper that answers each with one line; noAnswer
    // when it does not.
    std::string Ask(const std::string& command, const std::string& noAnswer = {});
    void CloseStdin();
    void Kill(int signal);
    // Exit status, or 128 + the signal number.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    int m_status = -1;
};

}  // namespace hwtest
