// The host's watchers on its link: each fed the match's stream in order,
// told when the match is held, dropped when it falls behind.
#include "net_link.h"
#include "net_link_record.h"

#include <algorithm>
#include <cstring>

static const size_t WATCH_CHUNK = 900;      // stream bytes a message, within the link's largest
static const size_t WATCHER_LAG = 48;       // ENet commands queued or unacknowledged
static const int WATCHER_SILENCE_MS = 8000; // no acknowledgement of what was sent

void allow_watchers(NetLink* link, int most) {
    if (link) {
        link->most_watchers = most;
    }
}

void restart_watchers(NetLink* link) {
    if (link) {
        for (NetLink::Watcher& w : link->watchers) {
            w.sent = 0;
        }
    }
}

int watcher_count(const NetLink* link) {
    return link ? static_cast<int>(link->watchers.size()) : 0;
}

void tell_watchers_held(NetLink* link) {
    if (!link) {
        return;
    }
    for (const NetLink::Watcher& w : link->watchers) {
        uint8_t message[WATCH_HEAD] = {WATCH_HELD};
        for (int b = 0; b < 4; ++b) {
            message[1 + b] = static_cast<uint8_t>(w.sent >> (8 * b));
        }
        ENetPacket* packet = enet_packet_create(message, sizeof message, ENET_PACKET_FLAG_RELIABLE);
        if (packet && enet_peer_send(w.peer, 0, packet) != 0) {
            enet_packet_destroy(packet);
        }
    }
}

void feed_watchers(NetLink* link, const std::vector<uint8_t>& stream) {
    if (!link) {
        return;
    }
    for (size_t i = 0; i < link->watchers.size();) {
        NetLink::Watcher& w = link->watchers[i];
        ENetPeer* peer = w.peer;
        // The stream grows by a few small pieces a second, so a watcher
        // that stopped answering is found by the time since its last
        // acknowledgement; one on a link too slow for the match, by what
        // waits for it. Both are dropped and told so, should they come back:
        // within ENet's own timeout, which would drop one unannounced.
        const bool silent =
            !enet_list_empty(&peer->sentReliableCommands) &&
            static_cast<enet_uint32>(link->host->serviceTime - peer->lastReceiveTime) >
                static_cast<enet_uint32>(WATCHER_SILENCE_MS);
        if (silent ||
            enet_list_size(&peer->outgoingCommands) + enet_list_size(&peer->sentReliableCommands) >
                WATCHER_LAG) {
            enet_peer_disconnect(peer, static_cast<uint32_t>(EndReason::behind));
            link->watchers.erase(link->watchers.begin() + static_cast<long>(i));
            continue;
        }
        while (w.sent < stream.size()) {
            const size_t n = std::min(WATCH_CHUNK, stream.size() - w.sent);
            std::vector<uint8_t> message(WATCH_HEAD + n);
            message[0] = w.sent + n == stream.size() ? 1 : 0;
            for (int b = 0; b < 4; ++b) {
                message[1 + b] = static_cast<uint8_t>(w.sent >> (8 * b));
            }
            std::memcpy(message.data() + WATCH_HEAD, stream.data() + w.sent, n);
            ENetPacket* packet =
                enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
            if (!packet || enet_peer_send(peer, 0, packet) != 0) {
                if (packet) {
                    enet_packet_destroy(packet);
                }
                break;
            }
            w.sent += n;
        }
        ++i;
    }
}
