// The pairing rule: see pairing.h.
#include "pairing.h"

#include <algorithm>
#include <cstdlib>

uint16_t range_after(uint64_t waited_ms) {
    if (waited_ms >= 40000) {
        return ANY_LEVEL;
    }
    return waited_ms >= 15000 ? 200 : 100;
}

static bool within(uint16_t level, uint16_t centre, uint16_t range) {
    return range >= ANY_LEVEL || std::abs(static_cast<int>(level) - centre) <= range;
}

bool seeks_match(uint16_t level_a, uint16_t range_a, uint16_t level_b, uint16_t range_b) {
    return within(level_b, level_a, range_a) && within(level_a, level_b, range_b);
}

void start_pairing(Pairing& p, const SeekId& me, uint8_t rules, uint16_t level, uint64_t now_ms) {
    p = Pairing{};
    p.me = me;
    p.rules = rules;
    p.level = level;
    p.started_ms = now_ms;
}

static uint16_t own_range(const Pairing& p, uint64_t now_ms) {
    return range_after(now_ms > p.started_ms ? now_ms - p.started_ms : 0);
}

static bool lately(const Heard& h, uint64_t now_ms) {
    return h.heard_ms + HEARD_FOR_MS >= now_ms;
}

static int distance(const Pairing& p, const Heard& h) {
    return std::abs(static_cast<int>(h.seek.level) - p.level);
}

// The seeks heard lately that lie in range both ways, nearest first.
static std::vector<const Heard*> in_range(const Pairing& p, uint64_t now_ms) {
    std::vector<const Heard*> out;
    const uint16_t range = own_range(p, now_ms);
    for (const auto& [id, h] : p.pool) {
        if (lately(h, now_ms) && !p.failed.count(id) &&
            seeks_match(p.level, range, h.seek.level, h.seek.range)) {
            out.push_back(&h);
        }
    }
    std::stable_sort(out.begin(), out.end(), [&](const Heard* a, const Heard* b) {
        return distance(p, *a) < distance(p, *b);
    });
    return out;
}

Seek own_seek(const Pairing& p, uint64_t now_ms) {
    Seek s;
    s.id = p.me;
    s.rules = p.rules;
    s.level = p.level;
    s.range = own_range(p, now_ms);
    const uint64_t waited = now_ms > p.started_ms ? now_ms - p.started_ms : 0;
    s.waited_s = static_cast<uint16_t>(std::min<uint64_t>(waited / 1000, MOST_WAITED_S));
    s.time_ms = now_ms;
    s.inviting = p.inviting;
    if (p.matched) {
        // Nobody is to invite this side now. Whom it agreed with is its one
        // echo, so that any other that invited it meanwhile gives up at once.
        s.withdrawn = true;
        if (!p.code.empty()) {
            s.echoes.push_back(id_prefix(p.partner));
        }
        return s;
    }
    // Those below this side in id: they are the ones to invite it, and
    // wait for its echo to. In turn where more are heard than it holds.
    std::vector<const Heard*> near;
    for (const Heard* h : in_range(p, now_ms)) {
        if (h->seek.id < p.me) {
            near.push_back(h);
        }
    }
    // The nearest always, but for the last few, which take the rest in
    // turn, a few further each seek.
    const size_t turning = NAMED_IN_TURN;
    const size_t fixed = std::min<size_t>(near.size(), NAMED_MOST - turning);
    for (size_t i = 0; i < fixed; ++i) {
        s.echoes.push_back(id_prefix(near[i]->seek.id));
    }
    const size_t rest = near.size() - fixed;
    const size_t turn = rest ? (now_ms / SEEK_EVERY_MS * turning) % rest : 0;
    for (size_t i = 0; i < rest && s.echoes.size() < NAMED_MOST; ++i) {
        s.echoes.push_back(id_prefix(near[fixed + (turn + i) % rest]->seek.id));
    }
    return s;
}

// Where this side stands among those a seek names (past the last when it
// is not named).
static size_t place_named(const Pairing& p, const Heard& h) {
    const auto at = std::find(h.seek.echoes.begin(), h.seek.echoes.end(), id_prefix(p.me));
    return static_cast<size_t>(at - h.seek.echoes.begin());
}

static void note_named(const Pairing& p, Heard& h, uint64_t now_ms) {
    if (h.named_ms == 0 && place_named(p, h) < h.seek.echoes.size()) {
        h.named_ms = now_ms;
    }
}

void heard_seek(Pairing& p, const Seek& seek, int broker, uint64_t now_ms) {
    if (seek.id == p.me || seek.rules != p.rules) {
        return;
    }
    if (seek.withdrawn) {
        // Found its match or stopped: nobody to invite. But the one this
        // side invited may have withdrawn for accepting it, its acceptance
        // still on the way: that one stays until it answers or the
        // invitation times out, unless it names another as its partner
        // (then this invitation will never be accepted: it ends now).
        const bool names_other =
            !seek.echoes.empty() &&
            std::find(seek.echoes.begin(), seek.echoes.end(), id_prefix(p.me)) == seek.echoes.end();
        if (p.inviting && p.invited == seek.id && names_other) {
            p.inviting = false;
        }
        if (!(p.inviting && p.invited == seek.id) && !(p.matched && p.partner == seek.id)) {
            p.pool.erase(seek.id);
        }
        if (p.withdrawn.size() < WITHDRAWN_MOST || p.withdrawn.count(seek.id)) {
            uint64_t& at = p.withdrawn[seek.id];
            at = std::max(at, seek.time_ms);
        }
        return;
    }
    const auto gone = p.withdrawn.find(seek.id);
    if (gone != p.withdrawn.end() && seek.time_ms <= gone->second) {
        return; // from before it withdrew, come late
    }
    const auto it = p.pool.find(seek.id);
    if (it != p.pool.end()) {
        if (it->second.heard_ms + ONE_ID_EVERY_MS > now_ms ||
            seek.time_ms <= it->second.seek.time_ms) {
            return; // heard twice (by another broker), too often, or come late
        }
        it->second.seek = seek;
        it->second.heard_ms = now_ms;
        note_named(p, it->second, now_ms);
        return;
    }
    if (p.pool.size() >= POOL_MOST) {
        // Those not heard lately go first, then the farthest in level.
        auto worst = p.pool.end();
        for (auto i = p.pool.begin(); i != p.pool.end(); ++i) {
            if (i->first == p.invited || i->first == p.partner) {
                continue;
            }
            if (worst == p.pool.end() ||
                (!lately(i->second, now_ms) && lately(worst->second, now_ms)) ||
                (lately(i->second, now_ms) == lately(worst->second, now_ms) &&
                 distance(p, i->second) > distance(p, worst->second))) {
                worst = i;
            }
        }
        Heard incoming;
        incoming.seek = seek;
        if (worst == p.pool.end() || (lately(worst->second, now_ms) &&
                                      distance(p, worst->second) <= distance(p, incoming))) {
            return;
        }
        p.pool.erase(worst);
    }
    Heard h;
    h.seek = seek;
    h.broker = broker;
    h.heard_ms = now_ms;
    h.first_ms = now_ms;
    note_named(p, h, now_ms);
    p.pool[seek.id] = h;
}

static void fail(Pairing& p, const SeekId& id) {
    if (p.failed.size() < FAILED_MOST) {
        p.failed.insert(id);
    }
}

// A note to send, and how often. An invitation or an acceptance lost
// costs a timeout and a search that never pairs with that seeker again, or
// a meeting that never begins, so those two go twice while the minute's
// copies last; a copy is harmless (an invitation heard again is answered
// as before, an acceptance heard again finds nothing left to do). "Gone"
// and "busy" go once: one lost costs its inviter one timeout.
static PairingNote pairing_note(Pairing& p, NoteKind kind, const SeekId& to,
                                const std::string& code, int broker, uint64_t now_ms) {
    PairingNote n{kind, to, code, broker, 1};
    if (p.copies_minute != now_ms / 60000) {
        p.copies_minute = now_ms / 60000;
        p.copies_sent = 0;
    }
    if ((kind == NoteKind::invite || kind == NoteKind::accept) && p.copies_sent < COPIES_A_MINUTE) {
        ++p.copies_sent;
        n.copies = 2;
    }
    return n;
}

static int broker_of(const Pairing& p, const SeekId& id) {
    const auto it = p.pool.find(id);
    return it == p.pool.end() ? 0 : it->second.broker;
}

void heard_note(Pairing& p, const SeekNote& note, uint64_t now_ms, std::vector<PairingNote>& out) {
    const SeekId& from = note.from;
    const auto heard = p.pool.find(from);
    // Only a seeker heard seeking is answered at all.
    if (heard == p.pool.end() || note.to != p.me) {
        return;
    }
    auto answer = [&](NoteKind kind) {
        out.push_back(pairing_note(p, kind, from, note.code, heard->second.broker, now_ms));
    };
    switch (note.kind) {
    case NoteKind::invite:
        if (p.matched) {
            if (p.partner == from && p.code == note.code && !p.hosts) {
                answer(NoteKind::accept); // our acceptance was lost
            } else {
                answer(NoteKind::gone);
            }
        } else if (p.inviting) {
            answer(NoteKind::busy);
        } else if (!(from < p.me) || p.failed.count(from)) {
            // (Its range is the inviter's to judge: the invitation says it
            // found this side in range by fresher seeks than this side may
            // have heard of it.)
            answer(NoteKind::gone);
        } else {
            p.matched = true;
            p.partner = from;
            p.code = note.code;
            p.hosts = false;
            answer(NoteKind::accept);
        }
        break;
    case NoteKind::accept:
        if (p.inviting && p.invited == from && p.invite_code == note.code) {
            p.inviting = false;
            p.matched = true;
            p.partner = from;
            p.code = note.code;
            p.hosts = true;
        } else if (!(p.matched && p.partner == from && p.code == note.code)) {
            answer(NoteKind::gone); // this side has moved on
        }
        break;
    case NoteKind::gone:
        if (p.inviting && p.invited == from && p.invite_code == note.code) {
            p.inviting = false;
            fail(p, from);
        } else if (p.matched && p.partner == from && p.code == note.code) {
            p.matched = false; // our acceptance came after the inviter moved on
            p.code.clear();
            fail(p, from);
        }
        break;
    case NoteKind::busy:
        if (p.inviting && p.invited == from && p.invite_code == note.code) {
            p.inviting = false;
            Heard& h = heard->second;
            h.pause_until = now_ms + BUSY_PAUSE_MS;
            if (++h.busy >= BUSY_MOST) {
                fail(p, from);
            }
        }
        break;
    }
}

void pairing_step(Pairing& p, uint64_t now_ms, const std::function<std::string()>& new_code,
                  std::vector<PairingNote>& out) {
    for (auto i = p.pool.begin(); i != p.pool.end();) {
        const bool keep = lately(i->second, now_ms) || (p.inviting && i->first == p.invited) ||
                          (p.matched && i->first == p.partner);
        i = keep ? std::next(i) : p.pool.erase(i);
    }
    for (auto i = p.withdrawn.begin(); i != p.withdrawn.end();) {
        // A seek older than this is stale and dropped as it is read.
        i = i->second + 2 * SEEK_FRESH_MS < now_ms ? p.withdrawn.erase(i) : std::next(i);
    }
    if (p.inviting && p.invited_ms + INVITE_TIMEOUT_MS <= now_ms) {
        p.inviting = false;
        fail(p, p.invited);
    }
    if (p.inviting || p.matched) {
        return;
    }
    const Heard* best = nullptr;
    // One that says it has an invitation out would answer busy: none of
    // those (this side stays free to be invited instead); the nearest,
    // then the one that has waited longest.
    auto better = [&](const Heard* h) {
        return !best || distance(p, *h) < distance(p, *best) ||
               (distance(p, *h) == distance(p, *best) && h->seek.waited_s > best->seek.waited_s);
    };
    const uint16_t range = own_range(p, now_ms);
    for (const auto& [id, heard] : p.pool) {
        const Heard* h = &heard;
        if (!(p.me < id) || h->seek.inviting || h->pause_until > now_ms || !lately(*h, now_ms) ||
            p.failed.count(id) || !seeks_match(p.level, range, h->seek.level, h->seek.range)) {
            continue;
        }
        // Named further down, this side leaves the seeker to those named
        // first for a while: they are nearer to it, and of two invitations
        // racing for one seeker, the one that loses costs a round trip.
        const size_t place = place_named(p, *h);
        if (place >= h->seek.echoes.size() ||
            (place >= NAMED_FIRST && now_ms < h->named_ms + NAMED_LATER_MS)) {
            continue;
        }
        if (better(h)) {
            best = h;
        }
    }
    if (!best) {
        return;
    }
    p.inviting = true;
    p.invited = best->seek.id;
    p.invite_code = new_code();
    p.invited_ms = now_ms;
    out.push_back(pairing_note(p, NoteKind::invite, p.invited, p.invite_code,
                               broker_of(p, p.invited), now_ms));
}

void meeting_failed(Pairing& p) {
    if (p.matched) {
        fail(p, p.partner);
    }
    p.matched = false;
    p.code.clear();
    p.inviting = false;
}

int seekers_heard(const Pairing& p, uint64_t now_ms) {
    int n = 1;
    for (const auto& entry : p.pool) {
        n += lately(entry.second, now_ms) ? 1 : 0;
    }
    return n;
}
