// The message box. On X11 it is xmessage, started the way the library starts
// it but in its international mode under a UTF-8 locale, so the Polish
// letters show as written. The text reaches it on standard input: nothing in
// it can be taken for an option and no buffer limits its length.
#include "message_box.h"

#include "ending_signals.h"
#include "x11_window.h"

#include <allegro.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// xmessage exits with the value bound to what dismissed it.
static const int DISMISSED_BY_BUTTON = 101; // the OK button, or Return
static const int DISMISSED_BY_ESCAPE = 102;
static const int CLOSED_OR_FAILED = 1;
static const int EXEC_FAILED = 127;

static std::string program_name() {
    char path[1024];
    get_executable_name(path, sizeof path);
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The environment of the box: the game's own, with a UTF-8 locale in force.
static std::vector<std::string> box_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) {
            env.emplace_back(*e);
        }
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

static bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Runs the box and waits for it. False when it could not be shown.
static bool run_xmessage(const char* text) {
    const std::string title = program_name();
    std::vector<std::string> args = {
        "xmessage",
        "-title",
        title,
        "-xrm",
        "*international: true",
        "-xrm",
        // Return takes the OK button, Escape closes the box as well.
        "xmessage*Translations: #override\\n<Key>Return: default-exit()\\n"
        "<Key>Escape: exit(102)",
        "-buttons",
        "OK:101",
        "-default",
        "OK",
        "-center",
        "-file",
        "-",
    };
    std::vector<std::string> env = box_environment();
    // Everything exec needs is made before fork: the child of a threaded
    // process may only call async-signal-safe functions.
    std::vector<char*> argv, envp;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    for (std::string& e : env) {
        envp.push_back(&e[0]);
    }
    envp.push_back(nullptr);

    int to_box[2], from_box[2];
    if (pipe(to_box) != 0) {
        return false;
    }
    if (pipe(from_box) != 0) {
        close(to_box[0]);
        close(to_box[1]);
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        for (int fd : {to_box[0], to_box[1], from_box[0], from_box[1]}) {
            close(fd);
        }
        return false;
    }
    if (child == 0) {
        dup2(to_box[0], STDIN_FILENO);
        dup2(from_box[1], STDERR_FILENO);
        for (int fd : {to_box[0], to_box[1], from_box[0], from_box[1]}) {
            close(fd);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(EXEC_FAILED);
    }
    close(to_box[0]);
    close(from_box[1]);
    // A box that died before reading must not kill the game with SIGPIPE.
    void (*old_sigpipe)(int) = signal(SIGPIPE, SIG_IGN);
    write_all(to_box[1], text, std::strlen(text));
    close(to_box[1]);
    signal(SIGPIPE, old_sigpipe);

    // What the box says on its standard error ends when it exits. Xt prints
    // its font warnings there too; only an "Error" means no box was shown.
    // An ending signal while the box is up closes the box: the game ends
    // by it as it would during play.
    std::string said;
    bool closed_by_signal = false;
    for (;;) {
        if (!closed_by_signal && ending_signal() != 0) {
            kill(child, SIGTERM);
            closed_by_signal = true;
        }
        pollfd fds[2] = {{from_box[0], POLLIN, 0}, {ending_signal_fd(), POLLIN, 0}};
        if (poll(fds, closed_by_signal ? 1 : 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        char buf[512];
        const ssize_t n = read(from_box[0], buf, sizeof buf);
        if (n > 0) {
            said.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(from_box[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    if (!WIFEXITED(status)) {
        return false;
    }
    switch (WEXITSTATUS(status)) {
    case DISMISSED_BY_BUTTON:
    case DISMISSED_BY_ESCAPE:
        return true;
    case CLOSED_OR_FAILED:
        // The window's close control and a failure to open the display both
        // give 1; only the failure leaves an error behind.
        return said.find("Error") == std::string::npos;
    default:
        return false;
    }
}

void show_message(const char* text) {
#ifdef ALLEGRO_UNIX
    // The library's message on this platform, box or no box, turns the text
    // into ASCII; the exact text is shown by xmessage or written out here.
    // A box closed by an ending signal has been seen; nothing to write.
    if (!running_on_x11() || (!run_xmessage(text) && ending_signal() == 0)) {
        std::fprintf(stderr, "%s\n", text);
    }
#else
    allegro_message("%s", text);
#endif
}
