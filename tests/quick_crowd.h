#pragma once

// A crowd of seekers in simulated time, for the pairing rule's tests and
// its bench: every seek and note goes to every seeker that shares a broker
// with the sender, after a delay up to most_delay_ms, unless it is lost;
// seeks that never answer (a passive flood) can be sent among them. Keys
// are real, the time is the crowd's, 10 ms a step.
#include "pairing.h"
#include "seek_message.h"

#include <cstdlib>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

inline const uint64_t CROWD_START_MS = 1800000000000ull;

inline SearchKeys crowd_keys() {
    SearchKeys k;
    if (!new_search_keys(k)) {
        std::abort();
    }
    return k;
}

struct Crowd {
    struct Seeker {
        SearchKeys keys;
        Pairing p;
        std::set<int> brokers;
        bool present = true;
        uint64_t matched_at = 0, arrived = 0, agreed_at = 0;
        uint64_t next_seek = 0;
        uint64_t seeks_out = 0;         // seeks it published (on each of its brokers)
        uint64_t notes_out[2] = {0, 0}; // notes it sent on each broker, every copy
    };
    struct InFlight {
        uint64_t at = 0;
        int to = 0;
        bool seek = true;
        Seek s;
        SeekNote n;
        int broker = 0;
        bool operator>(const InFlight& o) const { return at > o.at; }
    };
    void fly(uint64_t at, int to, const Seek* s, const SeekNote* n, int broker) {
        InFlight f;
        f.at = at;
        f.to = to;
        f.seek = s != nullptr;
        if (s) {
            f.s = *s;
        } else {
            f.n = *n;
        }
        f.broker = broker;
        flights.push(std::move(f));
    }
    std::vector<Seeker> seekers;
    std::map<SeekId, int> index;
    std::vector<int> active; // present seekers, those who left dropped now and then
    std::priority_queue<InFlight, std::vector<InFlight>, std::greater<InFlight>> flights;
    std::vector<Seek> junk; // seeks that never answer, sent every SEEK_EVERY_MS
    std::mt19937 rng{7};
    double loss = 0;
    uint64_t most_delay_ms = 0;
    uint64_t now = CROWD_START_MS;
    int codes = 0;                  // each invitation's code its own
    uint64_t meeting_ms = 15000;    // a match the other side does not agree to fails then
    bool leave_when_agreed = false; // an agreed pair leaves the pool to play (the bench)
    uint64_t seeks_sent = 0, notes_sent = 0;
    uint64_t notes_by_kind[5] = {0, 0, 0, 0, 0};

    int add(uint16_t level, std::set<int> brokers = {0}) {
        Seeker s;
        s.keys = crowd_keys();
        start_pairing(s.p, s.keys.id, 0, level, now);
        s.brokers = brokers;
        s.arrived = now;
        s.next_seek = now;
        seekers.push_back(s);
        const int i = static_cast<int>(seekers.size()) - 1;
        index[s.keys.id] = i;
        active.push_back(i);
        return i;
    }
    uint64_t delay() {
        return most_delay_ms ? std::uniform_int_distribution<uint64_t>(0, most_delay_ms)(rng) : 0;
    }
    bool lost() { return loss > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < loss; }
    int index_of(const SeekId& id) const {
        const auto it = index.find(id);
        return it == index.end() ? -1 : it->second;
    }
    void send_notes(int from, const std::vector<PairingNote>& notes) {
        for (const PairingNote& pn : notes) {
            ++notes_sent;
            ++notes_by_kind[static_cast<int>(pn.kind)];
            const int to = index_of(pn.to);
            if (to < 0 || !seekers[to].brokers.count(pn.broker)) {
                continue;
            }
            if (pn.broker >= 0 && pn.broker < 2) {
                seekers[from].notes_out[pn.broker] += pn.copies;
            }
            SeekNote n;
            n.kind = pn.kind;
            n.from = seekers[from].keys.id;
            n.to = pn.to;
            n.code = pn.code;
            n.time_ms = now;
            // The copies go one after the other by the same way: each may
            // be lost, but they take the same time.
            const uint64_t at = now + delay();
            for (int copy = 0; copy < pn.copies; ++copy) {
                if (!lost()) {
                    fly(at, to, nullptr, &n, pn.broker);
                }
            }
        }
    }
    // Two seekers agree on a match when each names the other and the code.
    bool agreed(int a) const {
        const Seeker& s = seekers[a];
        if (!s.p.matched) {
            return false;
        }
        const int b = index_of(s.p.partner);
        return b >= 0 && seekers[b].p.matched && seekers[b].p.partner == s.keys.id &&
               seekers[b].p.code == s.p.code && seekers[b].p.hosts != s.p.hosts;
    }
    void publish(int i) {
        Seeker& s = seekers[i];
        s.next_seek = now + SEEK_EVERY_MS;
        const Seek seek = own_seek(s.p, now);
        ++seeks_sent;
        ++s.seeks_out;
        for (int j : active) {
            if (j == i || !seekers[j].present) {
                continue;
            }
            for (int b : s.brokers) {
                if (seekers[j].brokers.count(b) && !lost()) {
                    fly(now + delay(), j, &seek, nullptr, b);
                    break; // heard twice by the broker's fan-out: the rule drops the second
                }
            }
        }
    }
    // Runs the crowd for ms, 10 ms a step; `each_step` (if any) after
    // every step.
    template <class Step> void run(uint64_t ms, Step each_step) {
        const uint64_t until = now + ms;
        for (; now < until; now += 10) {
            for (int i : active) {
                Seeker& s = seekers[i];
                if (s.present && !s.p.matched && now >= s.next_seek) {
                    publish(i);
                }
            }
            if ((now - CROWD_START_MS) % SEEK_EVERY_MS == 0) {
                for (Seek j : junk) {
                    j.time_ms = now;
                    for (int k : active) {
                        if (!lost()) {
                            fly(now + delay(), k, &j, nullptr, 0);
                        }
                    }
                }
            }
            while (!flights.empty() && flights.top().at <= now) {
                const InFlight f = flights.top();
                flights.pop();
                Seeker& s = seekers[f.to];
                if (!s.present) {
                    continue;
                }
                std::vector<PairingNote> out;
                if (f.seek) {
                    heard_seek(s.p, f.s, f.broker, now);
                } else {
                    heard_note(s.p, f.n, now, out);
                }
                send_notes(f.to, out);
            }
            for (int i : active) {
                Seeker& s = seekers[i];
                if (!s.present) {
                    continue;
                }
                // A match the other side does not agree to fails its
                // meeting, as the meeting by its code does not start.
                if (s.p.matched && s.matched_at == 0) {
                    s.matched_at = now;
                    publish(i); // withdrawn: the others stop inviting it
                    publish(i); // twice, as the seeker does: one may be lost
                }
                if (s.p.matched && agreed(i) && s.agreed_at == 0) {
                    s.agreed_at = now;
                }
                if (s.p.matched && !agreed(i) && now - s.matched_at > meeting_ms) {
                    meeting_failed(s.p);
                    s.matched_at = 0;
                }
                std::vector<PairingNote> out;
                pairing_step(
                    s.p, now, [&] { return "CODE-" + std::to_string(++codes); }, out);
                send_notes(i, out);
            }
            if (leave_when_agreed) {
                for (int i : active) {
                    if (seekers[i].agreed_at && now - seekers[i].agreed_at > 1000) {
                        seekers[i].present = false;
                    }
                }
            }
            if ((now - CROWD_START_MS) % 1000 == 0) {
                std::vector<int> still;
                for (int i : active) {
                    if (seekers[i].present) {
                        still.push_back(i);
                    }
                }
                active.swap(still);
            }
            each_step();
        }
    }
    void run(uint64_t ms) {
        run(ms, [] {});
    }
};
