// The main thread's rest on descriptors: see rest.h.
#include "rest.h"

#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

void rest_until_readable(const std::vector<int>& wakes, const std::vector<int>& watched,
                         int at_most_ms) {
    std::vector<pollfd> fds;
    fds.reserve(wakes.size() + watched.size());
    for (int fd : wakes) {
        if (fd >= 0) {
            fds.push_back(pollfd{fd, POLLIN, 0});
        }
    }
    const size_t drained = fds.size();
    for (int fd : watched) {
        if (fd >= 0) {
            fds.push_back(pollfd{fd, POLLIN, 0});
        }
    }
    // A signal's EINTR is a wake like any other: the caller looks again.
    if (poll(fds.data(), fds.size(), at_most_ms) <= 0) {
        return;
    }
    for (size_t i = 0; i < drained; ++i) {
        if (fds[i].revents & POLLIN) {
            // Eventfds give their count in one read; a pipe may hold more.
            uint64_t bytes[8];
            while (read(fds[i].fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
            }
        }
    }
}

static int news_fd() {
    static std::once_flag made;
    static int fd = -1;
    std::call_once(made, [] { fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); });
    return fd;
}

int outside_news_fd() {
    return news_fd();
}

void wake_for_outside_news() {
    const uint64_t one = 1;
    if (news_fd() >= 0) {
        [[maybe_unused]] const ssize_t n = write(news_fd(), &one, sizeof one);
    }
}
