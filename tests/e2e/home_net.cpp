/*
 * Drives a shell script that sets up and takes down a test's network, and runs programs inside its
 * machines. The constructor makes a folder and hands it to the script; later commands and the
 * destructor name the network by that folder. All of them go through output_of, whose closing
 * status mark tells the constructor whether the network came up.
 */
#include "home_net.h"

#include "game_process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

std::string output_of(const std::string& cmd) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) {
        out += buf;
    }
    // A failed popen leaves -1, which WIFEXITED does not take for an exit, so it reads "[status
    // -1]", as does a shell ended by a signal.
    const int status = p ? pclose(p) : -1;
    return out + "[status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "]";
}

HomeNet::HomeNet(const std::string& script_name, const std::string& args)
    : script(env_or_die("E2E_REPO") + "/tests/e2e/" + script_name) {
    if (geteuid() != 0) {
        why = "the home network's namespaces need root";
        return;
    }
    // In the run's own folder: should this test binary die, the run's end
    // takes the namespaces and their servers down too (run-e2e.sh).
    std::string pattern = env_or_die("E2E_WORK") + "/paddleball-home.XXXXXX";
    // mkdtemp writes the name over the X's in place, so it needs a writable buffer ending in a
    // null.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (!mkdtemp(path.data())) {
        why = "no folder for the home network";
        return;
    }
    // Set before the script runs, so the destructor also clears up after an "up" that failed
    // halfway.
    dir = path.data();
    const std::string out = output_of("'" + script + "' up " + dir + " " +
                                      std::to_string(getpid() % 100000) + " " + args);
    up = out.find("[status 0]") != std::string::npos;
    why = out;
}

HomeNet::~HomeNet() {
    if (!dir.empty()) {
        output_of("'" + script + "' down " + dir + "; rm -rf '" + dir + "'");
    }
}

std::string HomeNet::control(const std::string& what, const std::string& args) const {
    return output_of("'" + script + "' " + what + " " + dir + " " + args);
}

void HomeNet::cut(bool on) const {
    output_of("'" + script + "' cut " + dir + (on ? " on" : " off"));
}

std::string HomeNet::netns(char m) const {
    std::ifstream f(dir + "/" + m + "/netns");
    std::string name;
    f >> name;
    return name;
}

std::vector<std::string> HomeNet::on(char m) const {
    return {"ip",     "netns", "exec",
            netns(m), "env",   "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir + "/" + m + "/bus"};
}

std::string HomeNet::run(char m, const std::string& what) const {
    std::string cmd;
    for (const std::string& w : on(m)) {
        cmd += "'" + w + "' ";
    }
    // Only the prefix's words are quoted; `what` reaches the shell as it is, so its own quotes and
    // options work.
    return output_of(cmd + what);
}

std::string HomeNet::list_until(char m, const std::string& wanted, int timeout_ms,
                                bool absent) const {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string out;
    do {
        out = run(m, "'" + env_or_die("E2E_GAME") + "' --list-games");
        // With `absent`, finding the text gives true != true, so the loop goes on; not finding it
        // ends it. After a timeout the caller must check the output itself.
        if ((out.find(wanted) != std::string::npos) != absent) {
            break;
        }
    } while (Clock::now() < until);
    return out;
}
