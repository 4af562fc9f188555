// The broker client across threads, against a real mosquitto on loopback:
// libmosquitto's thread runs each link's filter and fills its queue while
// this thread subscribes, publishes and takes; two links share one filter
// state under a lock, as the relay's connections do while one takes over
// from another; a broker restart makes each link connect and subscribe
// again from its own thread; and links are let go on threads of their own
// while they connect. Run under ThreadSanitizer, which reports any
// unsynchronised access.
#include "broker_link.h"
#include "rest.h"
#include "sleep_ms.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

// A port on loopback nobody listens on now.
static int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

static bool listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// mosquitto on 127.0.0.1:port, gone with the object, and with this test
// however it ends (the death signal its parent's end sends it would be
// cleared if it changed its user, so it keeps this one's).
struct OwnBroker {
    int port;
    std::string conf = "/tmp/paddleball-broker-tsan-" + std::to_string(getpid()) + ".conf";
    pid_t pid = -1;
    explicit OwnBroker(int p) : port(p) {
        FILE* f = std::fopen(conf.c_str(), "w");
        if (f) {
            std::fprintf(f, "listener %d 127.0.0.1\nallow_anonymous true\n%s", port,
                         getuid() == 0 ? "user root\n" : "");
            std::fclose(f);
        }
        start();
    }
    ~OwnBroker() {
        stop();
        std::remove(conf.c_str());
    }
    void start() {
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !listening(port); ++i) {
            sleep_ms(50);
        }
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

// What the filters of both links share: each number queued once; and
// which link has heard a probe (a negative number, never queued), so that
// a subscription is known to be taken.
struct Seen {
    std::mutex lock;
    std::set<int> numbers;
    bool heard[2] = {false, false};
};

static BrokerFilter filter_of(const std::shared_ptr<Seen>& seen, int link) {
    return [seen, link](const std::string&, const uint8_t* data, size_t size) {
        const int n = std::stoi(std::string(reinterpret_cast<const char*>(data), size));
        std::lock_guard<std::mutex> g(seen->lock);
        if (n < 0) {
            seen->heard[link] = true;
            return false;
        }
        return seen->numbers.insert(n).second;
    };
}

// Probes on "t" until both links have heard one: both subscriptions taken
// (within 5 s). The probes' numbers are never queued.
static bool both_subscribed(BrokerLink* sender, const std::shared_ptr<Seen>& seen) {
    {
        std::lock_guard<std::mutex> g(seen->lock);
        seen->heard[0] = seen->heard[1] = false;
    }
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    for (int probe = 1; Clock::now() < until; ++probe) {
        {
            std::lock_guard<std::mutex> g(seen->lock);
            if (seen->heard[0] && seen->heard[1]) {
                return true;
            }
        }
        const std::string text = std::to_string(-probe);
        broker_publish(sender, "t", std::vector<uint8_t>(text.begin(), text.end()), false, 0);
        sleep_ms(20);
    }
    return false;
}

static void publish_numbers(BrokerLink* to, int from, int count) {
    for (int n = from; n < from + count; ++n) {
        const std::string text = std::to_string(n);
        broker_publish(to, "t", std::vector<uint8_t>(text.begin(), text.end()), false, 0);
    }
}

// Takes from both links until `wanted` have come, within timeout_ms.
static int take_all(BrokerLink* a, BrokerLink* b, int wanted, int timeout_ms) {
    int taken = 0;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint8_t> payload;
    while (taken < wanted && Clock::now() < until) {
        while (broker_take(a, payload) || broker_take(b, payload)) {
            ++taken;
        }
        sleep_ms(5);
    }
    return taken;
}

TEST(BrokerLinkThreads, TwoLinksShareAFilterRideOutARestartAndAreLetGoWhileConnecting) {
    OwnBroker broker(free_port());
    ASSERT_TRUE(listening(broker.port)) << "mosquitto did not start";
    std::string why;
    BrokerLink* sender = open_broker("127.0.0.1", broker.port, "", 5000, why);
    ASSERT_NE(sender, nullptr) << why;
    auto seen = std::make_shared<Seen>();
    BrokerLink* a = open_broker("127.0.0.1", broker.port, "", 5000, why);
    // One that connects on its own thread, subscribed before it has.
    BrokerLink* b = open_broker("127.0.0.1", broker.port, "", 0, why);
    ASSERT_NE(a, nullptr) << why;
    ASSERT_NE(b, nullptr) << why;
    broker_set_filter(a, filter_of(seen, 0));
    broker_set_filter(b, filter_of(seen, 1));
    broker_subscribe(a, "t", 0);
    broker_subscribe(b, "t", 0);
    for (int i = 0; i < 100 && !broker_connected(b); ++i) {
        sleep_ms(20);
    }
    ASSERT_TRUE(broker_connected(b));
    ASSERT_TRUE(both_subscribed(sender, seen));
    // In batches within a link's queue (BROKER_MAX_QUEUED): on a slow
    // machine one link's thread may pass every number of a batch.
    int taken = 0;
    for (int batch = 0; batch < 3; ++batch) {
        publish_numbers(sender, batch * 100, 100);
        taken += take_all(a, b, 100, 5000);
    }
    EXPECT_EQ(taken, 300) << "each number once, on one link or the other";

    // The broker restarted: every link connects again on its own thread,
    // and subscribes again, while this one looks on.
    broker.stop();
    BrokerLink* while_down = open_broker("127.0.0.1", broker.port, "", 0, why);
    sleep_ms(300);
    broker.start();
    ASSERT_TRUE(listening(broker.port));
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until &&
           !(broker_connected(sender) && broker_connected(a) && broker_connected(b))) {
        sleep_ms(20);
    }
    ASSERT_TRUE(broker_connected(sender) && broker_connected(a) && broker_connected(b));
    ASSERT_TRUE(both_subscribed(sender, seen)) << "each subscribed again";
    publish_numbers(sender, 1000, 200);
    EXPECT_EQ(take_all(a, b, 200, 5000), 200);

    // Let go on threads of their own: one connected, one perhaps still
    // connecting; and, while the queue fills, the other.
    close_broker_later(while_down);
    close_broker_later(b);
    publish_numbers(sender, 2000, 100);
    close_broker(a, "");
    close_broker(sender, "");
    sleep_ms(1000); // the threads that let go end before the broker does
}

// A message taken on libmosquitto's thread wakes the main thread's rest at
// once (the outside news' descriptor), not at its next tick.
TEST(BrokerLinkThreads, AMessageWakesTheMainThreadsRest) {
    OwnBroker broker(free_port());
    ASSERT_TRUE(listening(broker.port)) << "mosquitto did not start";
    std::string why;
    BrokerLink* sender = open_broker("127.0.0.1", broker.port, "", 5000, why);
    BrokerLink* taker = open_broker("127.0.0.1", broker.port, "", 5000, why);
    ASSERT_NE(sender, nullptr) << why;
    ASSERT_NE(taker, nullptr) << why;
    broker_subscribe(taker, "w", 0);
    // The subscription taken: a probe comes through. One probe at a time,
    // each waited for a whole second, so that none is still on its way when
    // one has come (one sent before the subscription is dropped at once).
    std::vector<uint8_t> taken;
    for (int tries = 0; tries < 5 && taken.empty(); ++tries) {
        broker_publish(sender, "w", std::vector<uint8_t>{0}, false);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < until && !broker_take(taker, taken)) {
            sleep_ms(5);
        }
    }
    ASSERT_FALSE(taken.empty()) << "the subscription taken";
    rest_until_readable({outside_news_fd()}, {}, 0);
    const std::vector<uint8_t> one = {1};
    broker_publish(sender, "w", one, false);
    pollfd p{outside_news_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 3000), 1) << "woken by the message";
    close_broker(taker, "");
    close_broker(sender, "");
}
