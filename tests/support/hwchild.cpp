#include "tests/support/hwchild.h"

#include "tests/support/hwtest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace hwtest {

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::string& errFile)
{
    // Close-on-exec: a child started later must not inherit this one's pipe
    // ends, or closing its input would never reach it as end of file.
    int inPipe[2];
    int outPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        close(inPipe[0]);
        close(inPipe[1]);
        return;
    }
    const int err = errFile.empty()
                        ? -1
                        : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = Spawn(program, args, {}, inPipe[0], outPipe[1], err);
    close(inPipe[0]);
    close(outPipe[1]);
    if (err >= 0) {
        close(err);
    }
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        return;
    }
    m_pid = pid;
    m_in = inPipe[1];
    m_out = outPipe[0];
}

Child::~Child()
{
    if (m_pid > 0 && m_status < 0) {
        kill(m_pid, SIGKILL);
        Wait();
    }
    if (m_in >= 0) {
        close(m_in);
    }
    if (m_out >= 0) {
        close(m_out);
    }
}

bool Child::ReadLine(std::string& line, int timeoutMs)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        if (m_out < 0) {
            return false;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeoutMs) {
            return false;
        }
        pollfd pfd{m_out, POLLIN, 0};
        const int rc = poll(&pfd, 1, static_cast<int>(timeoutMs - elapsed));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) {
            close(m_out);
            m_out = -1;
        } else {
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }
}

bool Child::Write(const std::string& text)
{
    return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string Child::Ask(const std::string& command, const std::string& noAnswer)
{
    std::string answer;
    return Write(command + "\n") && ReadLine(answer) ? answer : noAnswer;
}

void Child::CloseStdin()
{
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
}

void Child::Kill(int signal)
{
    if (m_pid > 0 && m_status < 0) {
        kill(m_pid, signal);
    }
}

int Child::Wait()
{
    if (m_pid <= 0) {
        return -1;
    }
    if (m_status < 0) {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_status;
}

}  // namespace hwtest
