// xclip is run with fixed words, the text on its standard input: nothing
// of the text reaches a command line.
#include "clipboard.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// xclip with these words, one end of a pipe as its standard input or
// output (`fd`), the other closed in it, the rest /dev/null; false when it
// cannot be started.
static bool spawn_xclip(char* const argv[], int child_end, int parent_end, int fd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_end, fd);
    posix_spawn_file_actions_addclose(&actions, parent_end);
    for (int other : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (other != fd) {
            posix_spawn_file_actions_addopen(&actions, other, "/dev/null",
                                             other == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
    }
    const bool started = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

bool put_on_clipboard(const std::string& text) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return false;
    }
    char* const argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-selection"),
                          const_cast<char*>("clipboard"), nullptr};
    pid_t pid = -1;
    const bool started = spawn_xclip(argv, pipe_fds[0], pipe_fds[1], STDIN_FILENO, pid);
    close(pipe_fds[0]);
    if (started) {
        // A write to an xclip that died must not end the game.
        const sighandler_t before = std::signal(SIGPIPE, SIG_IGN);
        const ssize_t n = write(pipe_fds[1], text.data(), text.size());
        std::signal(SIGPIPE, before);
        (void)n;
    }
    close(pipe_fds[1]);
    // xclip goes on in the background once it has the text: its first
    // process ends at once.
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string clipboard_text(size_t max_bytes) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return "";
    }
    char* const argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-o"),
                          const_cast<char*>("-selection"), const_cast<char*>("clipboard"), nullptr};
    pid_t pid = -1;
    const bool started = spawn_xclip(argv, pipe_fds[1], pipe_fds[0], STDOUT_FILENO, pid);
    close(pipe_fds[1]);
    std::string text;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
    while (started && text.size() < max_bytes && Clock::now() < until) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        char buf[256];
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    if (started) {
        kill(pid, SIGKILL); // gone already, unless the clipboard's owner never answered
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return text.substr(0, max_bytes);
}
