// Fuzzes what a game reads from strangers when it plays beyond its own
// network: the broker's messages (the bytes as they come, and bytes sealed
// with the right key, so that the reader behind the seal is reached too),
// the STUN server's answers (and a list of servers as a player writes
// it), the TXT records of the games at home, and what watchers by a code
// and their host say (raw, and sealed), and the
// relay's batches of a match's datagrams (raw, and sealed with the relay's
// key), through the window that takes each once. The first byte chooses
// which.
#include "home_game_record.h"
#include "home_network.h"
#include "host_port.h"
#include "match_code.h"
#include "online_message.h"
#include "relay_message.h"
#include "server_list.h"
#include "stun_message.h"
#include "watch_message.h"

#include <cstdlib>
#include <cstring>
#include <sodium.h>

static const uint64_t NOW_MS = 1800000000000ull;

static CodeKeys fixed_keys() {
    CodeKeys keys;
    keys.topic = "0123456789abcdef0123456789abcdef";
    for (size_t i = 0; i < CODE_KEY_BYTES; ++i) {
        keys.key[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    keys.token = 42;
    return keys;
}

static void check_opened(const CodeKeys& keys, const uint8_t* data, size_t size) {
    SeenNonces seen;
    OnlineMessage m;
    const OpenResult r = open_online(keys, data, size, NOW_MS, seen, m);
    if (r != OpenResult::ok) {
        return;
    }
    size_t v6 = 0;
    for (const Candidate& c : m.candidates) {
        v6 += c.v6 ? 1 : 0;
    }
    if (m.candidates.size() - v6 > MAX_CANDIDATES || v6 > MAX_IPV6_CANDIDATES ||
        (v6 > 0 && m.protocol < 2) || static_cast<int>(m.kind) < 1 ||
        static_cast<int>(m.kind) > 4) {
        std::abort();
    }
    // The same message again is a replay; sealed anew, it reads the same.
    OnlineMessage again;
    if (open_online(keys, data, size, NOW_MS, seen, again) != OpenResult::repeated) {
        std::abort();
    }
    const std::vector<uint8_t> resealed = seal_online(keys, m);
    if (open_online(keys, resealed.data(), resealed.size(), NOW_MS, seen, again) !=
            OpenResult::ok ||
        again.kind != m.kind || again.sender != m.sender || again.to != m.to ||
        again.time_ms != m.time_ms || again.playing != m.playing ||
        !(again.candidates == m.candidates)) {
        std::abort();
    }
}

static void check_watch_opened(const CodeKeys& keys, const uint8_t* data, size_t size) {
    SeenNonces seen;
    WatchMessage m;
    if (open_watch(keys, data, size, NOW_MS, seen, m) != OpenResult::ok) {
        return;
    }
    if (m.stream.size() > MAX_WATCH_BYTES ||
        (m.kind != WatchKind::stream && (m.kind != WatchKind::watching || !m.stream.empty()))) {
        std::abort();
    }
    WatchMessage again;
    if (open_watch(keys, data, size, NOW_MS, seen, again) != OpenResult::repeated) {
        std::abort();
    }
    const std::vector<uint8_t> resealed = seal_watch(keys, m);
    if (open_watch(keys, resealed.data(), resealed.size(), NOW_MS, seen, again) != OpenResult::ok ||
        again.kind != m.kind || again.sender != m.sender || again.time_ms != m.time_ms ||
        again.stream != m.stream) {
        std::abort();
    }
}

static const uint64_t RELAY_SENDER = 0x1122334455667788ull;

static void check_relay_opened(const RelayKeys& keys, const uint8_t* data, size_t size) {
    RelayWindow window;
    RelayBatch b;
    if (open_relay(keys, data, size, RELAY_SENDER, NOW_MS, window, b) != RelayOpen::ok) {
        return;
    }
    if (b.sender != RELAY_SENDER || b.datagrams.size() > MAX_RELAYED_DATAGRAMS) {
        std::abort();
    }
    for (const std::vector<uint8_t>& d : b.datagrams) {
        if (d.empty() || d.size() > MAX_RELAYED_BYTES) {
            std::abort();
        }
    }
    // Taken once: the same again, or sealed anew with the same number, is
    // a copy; sealed anew it reads the same.
    RelayBatch again;
    if (open_relay(keys, data, size, RELAY_SENDER, NOW_MS, window, again) != RelayOpen::repeated) {
        std::abort();
    }
    const std::vector<uint8_t> resealed = seal_relay(keys, b);
    if (open_relay(keys, resealed.data(), resealed.size(), RELAY_SENDER, NOW_MS, window, again) !=
        RelayOpen::repeated) {
        std::abort();
    }
    RelayWindow fresh;
    if (open_relay(keys, resealed.data(), resealed.size(), RELAY_SENDER, NOW_MS, fresh, again) !=
            RelayOpen::ok ||
        again.seq != b.seq || again.time_ms != b.time_ms || again.datagrams != b.datagrams) {
        std::abort();
    }
}

// The bytes as the plain text of a message sealed with the key.
static std::vector<uint8_t> sealed_plain(const uint8_t* key, const char magic[4],
                                         const uint8_t* data, size_t size) {
    std::vector<uint8_t> sealed(magic, magic + 4);
    sealed.resize(4 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + size);
    std::memset(sealed.data() + 4, 0x5a, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + 4 + crypto_secretbox_NONCEBYTES, data, size,
                          sealed.data() + 4, key);
    return sealed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = sodium_init() >= 0;
    if (!ready || size < 1) {
        return 0;
    }
    static const CodeKeys keys = fixed_keys();
    static const RelayKeys relay = [] {
        RelayKeys r;
        derive_relay_keys(fixed_keys(), r);
        return r;
    }();
    const uint8_t mode = data[0] % 8;
    ++data;
    --size;
    if (mode == 0) {
        check_opened(keys, data, size);
    } else if (mode == 1) {
        // The bytes as the plain text of a sealed message.
        if (size > MAX_SEALED_BYTES) {
            return 0;
        }
        const std::vector<uint8_t> sealed = sealed_plain(keys.key, "PBO1", data, size);
        check_opened(keys, sealed.data(), sealed.size());
    } else if (mode == 2) {
        static const uint8_t id[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        uint32_t ip = 0;
        uint16_t port = 0;
        looks_like_stun(data, size);
        read_stun_answer(data, size, id, ip, port);
        // The same bytes as a list of STUN servers a player wrote: at most
        // the bound, each a host the name rules allow and a port.
        std::vector<ServerPlace> servers;
        const std::string text(reinterpret_cast<const char*>(data), size);
        if (read_server_list(text, 3478, servers)) {
            if (servers.empty() || servers.size() > SERVER_LIST_MAX) {
                std::abort();
            }
            for (const ServerPlace& s : servers) {
                if (s.host.empty() || s.host.size() > 253 || s.port < 1 || s.port > 65535) {
                    std::abort();
                }
            }
        } else if (!servers.empty()) {
            std::abort();
        }
        // And as a code a player typed: ten signs grouped, its broker's
        // place one of the marks or none known, and written as read.
        std::string code;
        size_t broker = 0;
        if (read_match_code(text, code, broker)) {
            std::string again;
            size_t broker_again = 0;
            if (code.size() != 12 || (broker > 8 && broker != CODE_UNKNOWN_BROKER) ||
                (broker != CODE_UNKNOWN_BROKER &&
                 (!read_match_code(code_on_broker(code, broker), again, broker_again) ||
                  again != code || broker_again != broker))) {
                std::abort();
            }
        }
        // And as the place a player gave --join: an IPv6 address in
        // brackets, of its signs alone, and a port in range.
        std::string address;
        int place_port = 24250;
        if (read_bracketed_place(text, address, place_port) &&
            (address.empty() ||
             address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos ||
             place_port < 1 || place_port > 65535)) {
            std::abort();
        }
    } else if (mode == 4) {
        check_watch_opened(keys, data, size);
    } else if (mode == 5) {
        const std::vector<uint8_t> sealed = sealed_plain(keys.key, "PBW1", data, size);
        check_watch_opened(keys, sealed.data(), sealed.size());
    } else if (mode == 6) {
        check_relay_opened(relay, data, size);
    } else if (mode == 7) {
        // The bytes as the plain text of a batch sealed with the relay's
        // key: its sender, number and time from them, most fresh.
        if (size > MAX_RELAYED_BYTES || size < 24) {
            return 0;
        }
        std::vector<uint8_t> plain(data, data + size);
        for (int i = 0; i < 8; ++i) {
            plain[static_cast<size_t>(i)] = static_cast<uint8_t>(RELAY_SENDER >> (56 - 8 * i));
            plain[static_cast<size_t>(16 + i)] = static_cast<uint8_t>(NOW_MS >> (56 - 8 * i));
        }
        const std::vector<uint8_t> sealed = sealed_plain(relay.key, "PBR1", plain.data(), size);
        check_relay_opened(relay, sealed.data(), sealed.size());
    } else {
        std::vector<std::string> entries;
        std::string entry;
        for (size_t i = 0; i < size && entries.size() < 64; ++i) {
            if (data[i] == 0) {
                entries.push_back(entry);
                entry.clear();
            } else {
                entry += static_cast<char>(data[i]);
            }
        }
        entries.push_back(entry);
        HomeGame game;
        read_home_game_txt(entries, game);
        const std::string shown = shown_game_name(entry.c_str());
        for (char c : shown) {
            if (c < 0x20 || c >= 0x7f) {
                std::abort();
            }
        }
        home_game_line(game);
    }
    return 0;
}
