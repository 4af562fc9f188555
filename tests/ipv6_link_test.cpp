// IPv6 beside ENet's IPv4, on this machine's loopback (::1): places as a
// player writes them and as the resolver finds them, a game that joins a
// host over IPv6 and the two talking both ways, a watcher that comes the
// same way, and the host's check of who may join by a code.
#include "host_port.h"
#include "net_link.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>

using Clock = std::chrono::steady_clock;

static LinkAddress v6_place(const char* text, int port) {
    LinkAddress a;
    a.v6 = true;
    EXPECT_EQ(inet_pton(AF_INET6, text, a.ip6), 1) << text;
    a.port = static_cast<uint16_t>(port);
    return a;
}

TEST(Ipv6Place, AnAddressInBracketsIsReadWithItsPort) {
    struct Row {
        const char* text;
        bool ok;
        const char* address;
        int port;
    };
    const Row rows[] = {
        {"[::1]:24251", true, "::1", 24251},
        {"[2001:db8::7]", true, "2001:db8::7", 24250}, // the port left as it was
        {"[fd00:1::2]:1", true, "fd00:1::2", 1},
        {"[::ffff:192.0.2.7]:9", true, "::ffff:192.0.2.7", 9},
        {"[::1]:", false, "", 0},
        {"[::1]:0", false, "", 0},
        {"[::1]:65536", false, "", 0},
        {"[::1]x", false, "", 0},
        {"[]:24250", false, "", 0},
        {"[::1", false, "", 0},
        {"::1", false, "", 0}, // bare: for the resolver as it is
        {"[host.example]:24250", false, "", 0},
        {"[::1;rm -rf]:1", false, "", 0},
    };
    for (const Row& r : rows) {
        std::string address = "before";
        int port = 24250;
        EXPECT_EQ(read_bracketed_place(r.text, address, port), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(address, r.address) << r.text;
            EXPECT_EQ(port, r.port) << r.text;
        } else {
            EXPECT_EQ(address, "before") << r.text;
            EXPECT_EQ(port, 24250) << r.text;
        }
    }
}

TEST(Ipv6Place, ANameOrAddressIsFoundByItsOwnFamily) {
    LinkAddress a;
    ASSERT_TRUE(resolve_place("::1", 7, a));
    EXPECT_TRUE(same_place(a, v6_place("::1", 7)));
    EXPECT_EQ(place_text(a), "[::1]:7");
    ASSERT_TRUE(resolve_place("[fd00:1::2]", 8, a));
    EXPECT_EQ(place_text(a), "[fd00:1::2]:8");
    ASSERT_TRUE(resolve_place("127.0.0.1", 9, a));
    EXPECT_FALSE(a.v6);
    EXPECT_EQ(place_text(a), "127.0.0.1:9");
    EXPECT_FALSE(resolve_place("", 9, a));
    EXPECT_FALSE(resolve_place("no-such-machine.invalid", 9, a));
    // Two places differ by family, address or port.
    EXPECT_FALSE(same_host(v6_place("::1", 7), LinkAddress{INADDR_LOOPBACK, 7}));
    EXPECT_FALSE(same_place(v6_place("::1", 7), v6_place("::1", 8)));
    EXPECT_TRUE(same_host(v6_place("::1", 7), v6_place("::1", 8)));
}

// A link and what it has told and nobody has taken yet.
struct Side {
    NetLink* link;
    std::vector<LinkNews> told;
};

// Both sides serviced until `waiting` has told news of the kind (taken, in
// `got`, with what came before it), or 5 s pass.
static bool news_of(Side& waiting, Side* other, LinkNewsKind kind, LinkNews& got) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        for (size_t i = 0; i < waiting.told.size(); ++i) {
            if (waiting.told[i].kind == kind) {
                got = waiting.told[i];
                waiting.told.erase(waiting.told.begin(), waiting.told.begin() + long(i) + 1);
                return true;
            }
        }
        if (Clock::now() >= until) {
            return false;
        }
        LinkNews news;
        if (other && next_news(other->link, news, 1)) {
            other->told.push_back(news);
        }
        if (next_news(waiting.link, news, 5)) {
            waiting.told.push_back(news);
        }
    }
}

TEST(Ipv6Link, AGameJoinsAHostByItsIPv6AddressAndTheyTalkBothWays) {
    std::string why;
    Side host{open_host(0, why), {}};
    ASSERT_NE(host.link, nullptr) << why;
    allow_watchers(host.link, 2);
    const int port = link_port(host.link);
    EXPECT_EQ(link_ipv6_port(host.link), port) << "the same port number for both families";
    Side join{open_join("::1", port, why), {}};
    ASSERT_NE(join.link, nullptr) << why;
    LinkNews news;
    ASSERT_TRUE(news_of(host, &join, LinkNewsKind::connected, news));
    ASSERT_TRUE(news_of(join, &host, LinkNewsKind::connected, news));
    EXPECT_EQ(place_text(peer_address(host.link)).rfind("[::1]:", 0), 0u)
        << place_text(peer_address(host.link));
    EXPECT_EQ(place_text(peer_address(join.link)), "[::1]:" + std::to_string(port));

    send_message(join.link, {1, 2, 3}, true);
    flush_link(join.link);
    ASSERT_TRUE(news_of(host, &join, LinkNewsKind::message, news));
    EXPECT_EQ(news.data, (std::vector<uint8_t>{1, 2, 3}));
    send_message(host.link, {4, 5}, false);
    flush_link(host.link);
    ASSERT_TRUE(news_of(join, &host, LinkNewsKind::message, news));
    EXPECT_EQ(news.data, (std::vector<uint8_t>{4, 5}));

    // A watcher over IPv6 is fed as one over IPv4 is.
    Side watcher{open_join("::1", port, why, true), {}};
    ASSERT_NE(watcher.link, nullptr) << why;
    ASSERT_TRUE(news_of(watcher, &host, LinkNewsKind::connected, news));
    const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
    while (watcher_count(host.link) == 0 && Clock::now() < until) {
        if (next_news(watcher.link, news, 1)) {
            watcher.told.push_back(news); // its acknowledgement goes out as it is looked at
        }
        next_news(host.link, news, 5);
    }
    EXPECT_EQ(watcher_count(host.link), 1);
    feed_watchers(host.link, {9, 8, 7});
    flush_link(host.link);
    ASSERT_TRUE(news_of(watcher, &host, LinkNewsKind::message, news));
    ASSERT_EQ(news.data.size(), WATCH_HEAD + 3);
    EXPECT_EQ(news.data[WATCH_HEAD], 9);

    close_link(join.link, EndReason::left, 500);
    ASSERT_TRUE(news_of(host, nullptr, LinkNewsKind::ended, news));
    EXPECT_EQ(news.reason, EndReason::left);
    close_link(watcher.link, EndReason::left, 0);
    close_link(host.link, EndReason::left, 0);
}

// By a code the host takes only the joining game that said where it is:
// from an IPv6 place it named, never from another.
TEST(Ipv6Link, AHostTakesTheJoinerFromTheIPv6PlaceItNamedAndNoOther) {
    const uint32_t token = 0x5a5a1234;
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "the joiner's place named" : "another place named");
        std::string why;
        const auto all_enet = [](const LinkAddress&, const uint8_t*, size_t) {
            return DatagramSort::enet;
        };
        Side host{open_unjoined(true, 0, all_enet, why), {}};
        ASSERT_NE(host.link, nullptr) << why;
        Side join{open_unjoined(false, 0, all_enet, why), {}};
        ASSERT_NE(join.link, nullptr) << why;
        ASSERT_NE(link_ipv6_port(join.link), 0);
        expect_joiner(
            host.link, token,
            {named ? v6_place("::1", link_ipv6_port(join.link)) : v6_place("fd00:9::9", 1)});
        connect_to_any(join.link, {v6_place("::1", link_ipv6_port(host.link))}, token);
        LinkNews news;
        if (named) {
            EXPECT_TRUE(news_of(host, &join, LinkNewsKind::connected, news));
            EXPECT_TRUE(news_of(join, &host, LinkNewsKind::connected, news));
        } else {
            // Turned away, and told so; the host still waits for its joiner.
            ASSERT_TRUE(news_of(join, &host, LinkNewsKind::ended, news));
            EXPECT_EQ(news.reason, EndReason::busy);
            EXPECT_FALSE(link_connected(host.link));
            EXPECT_TRUE(host.told.empty());
        }
        close_link(join.link, EndReason::left, 0);
        close_link(host.link, EndReason::left, 0);
    }
}
