#include "support/x_server.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kt::test {

namespace {

pid_t g_server = -1;

// Starts Xvfb on a free display (it names the display on a pipe once it is ready).
bool startServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    g_server = fork();
    if (g_server == 0) {
        close(fds[0]);
        // The server ends with the tests, however they end; it writes nowhere.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (g_server < 0) {
        close(fds[0]);
        return false;
    }
    std::string display;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(fds[0]);
    if (display.empty())
        return false;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

}  // namespace

bool ensureXServer()
{
    const char *display = std::getenv("DISPLAY");
    return (display && *display) || startServer();
}

void stopXServer()
{
    if (g_server > 0) {
        kill(g_server, SIGTERM);
        waitpid(g_server, nullptr, 0);
        g_server = -1;
    }
}

}  // namespace kt::test
