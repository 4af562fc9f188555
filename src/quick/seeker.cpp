// The search on the brokers: see seeker.h.
#include "seeker.h"

#include "auto_memory_file.h"
#include "broker_link.h"
#include "broker_list.h"
#include "match_code.h"
#include "online_message.h"
#include "quick_rating.h"
#include "quit.h"
#include "seek_message.h"
#include "translation.h"

#include <algorithm>
#include <vector>

// Runs one search over several brokers at once, carrying messages between their links and the
// pairing logic. Starting it makes the keys, opens the links and subscribes each to the pool and
// to the search's own note topic; the caller then steps it until a match is agreed and reads the
// result. A failed meeting sends the same search back to the pool, and stopping it withdraws the
// seek, closes the links and frees everything. The pairing decides whom to invite or answer, while
// the code here reads, writes and sends.
struct Seeker {
    SearchKeys keys;
    Pairing pairing;
    std::vector<BrokerLink*> brokers; // by the list's place; null where it did not answer
    std::string pool;
    uint64_t next_seek = 0;
};

uint16_t own_seek_level(Rules rules) {
    AutoMemories all = load_auto_memories();
    // What was learnt is kept apart for sides 1 and 2. The side with more flights is taken, and a
    // tie goes to the left.
    const AutoMemory& left = memory_of(all, rules, 1);
    const AutoMemory& right = memory_of(all, rules, 2);
    const int learnt = person_skill(left.flights >= right.flights ? left : right, rules);
    QuickRatings ratings = load_quick_ratings();
    return static_cast<uint16_t>(seek_level_of(rating_of(ratings, rules), learnt));
}

void rate_match_with_stranger(Rules rules, const SeekResult& found, bool won) {
    QuickRatings ratings = load_quick_ratings();
    // Worked out before the new rating is saved, so it is still the level before this match, both
    // for the sum and for the line printed below.
    const int mine = own_seek_level(rules);
    const QuickRating after = rating_after(rating_of(ratings, rules), mine, found.theirs, won);
    std::string why;
    if (!keep_quick_rating(rules, after, why)) {
        say_line(fill(tr("nie mogę zapamiętać twojego poziomu (%s)"), why.c_str()));
        return;
    }
    // TRANSLATORS: on the terminal after a match with a stranger: the
    // player's level now, and before the match.
    say_line(fill(tr("twój poziom w meczach z obcymi: %d (był %d)"), after.level, mine));
}

Seeker* start_seeking(const OnlineConfig& config, uint8_t rules, uint16_t level, std::string& why) {
    std::vector<ServerPlace> places;
    if (!read_brokers(config, places, why)) {
        return nullptr;
    }
    Seeker* s = new Seeker;
    // The keys come before the subscriptions, because the note topic is made from the id.
    if (!new_search_keys(s->keys)) {
        why = tr("nie mogę uruchomić biblioteki libsodium");
        delete s;
        return nullptr;
    }
    // Named from the whole list, including brokers that do not answer, so games with the same list
    // share a pool whichever links come up.
    s->pool = pool_topic(rules, server_names(places));
    std::string failures;
    for (const ServerPlace& place : places) {
        std::string one;
        BrokerLink* b = open_code_broker(place, SEEK_MAX_BYTES + NOTE_MAX_BYTES, one);
        // A broker counts only with both subscriptions: without the pool no seeks are heard, and
        // without the note topic no answers.
        if (b &&
            (!broker_subscribe(b, s->pool, 0) || !broker_subscribe(b, note_topic(s->keys.id), 1))) {
            close_broker(b, "");
            b = nullptr;
        }
        if (!b) {
            failures += (failures.empty() ? "" : "; ") + one;
        }
        // A null keeps the place of a failed broker, since the index is what the pairing and the
        // result use to name a broker.
        s->brokers.push_back(b);
    }
    // One working broker is enough. With none there is no link to close, so deleting the search is
    // all the cleanup needed.
    if (std::none_of(s->brokers.begin(), s->brokers.end(), [](BrokerLink* b) { return b; })) {
        why = failures;
        delete s;
        return nullptr;
    }
    const uint64_t now = wall_ms();
    start_pairing(s->pairing, s->keys.id, rules, level, now);
    s->next_seek = now;
    return s;
}

static void send(Seeker* s, const std::vector<PairingNote>& notes, uint64_t now) {
    for (const PairingNote& n : notes) {
        // The broker number may be negative, past the list or that of a link that never opened;
        // such a note is skipped.
        if (n.broker < 0 || static_cast<size_t>(n.broker) >= s->brokers.size() ||
            !s->brokers[static_cast<size_t>(n.broker)]) {
            continue;
        }
        SeekNote note;
        note.kind = n.kind;
        note.from = s->keys.id;
        note.to = n.to;
        note.code = n.code;
        note.time_ms = now;
        const std::vector<uint8_t> bytes = write_note(s->keys, note);
        // The copies are the same bytes with the same nonce, and a note that could not be written
        // is not sent at all.
        for (int copy = 0; copy < n.copies && !bytes.empty(); ++copy) {
            broker_publish(s->brokers[static_cast<size_t>(n.broker)], note_topic(n.to), bytes,
                           false, 1);
        }
    }
}

static void publish_seek(Seeker* s, uint64_t now) {
    // Built from the pairing as it stands, so callers that withdraw set matched first. One signed
    // seek serves all the brokers.
    const std::vector<uint8_t> seek = write_seek(s->keys, own_seek(s->pairing, now));
    for (BrokerLink* b : s->brokers) {
        if (b) {
            broker_publish(b, s->pool, seek, false, 0);
        }
    }
}

// The last seek, withdrawn: the others stop inviting this side. Twice,
// since one lost costs each that invites it meanwhile a timeout.
static void publish_withdrawn(Seeker* s, uint64_t now) {
    publish_seek(s, now);
    publish_seek(s, now);
}

// One time is used for the whole step, so freshness, pairing and sending agree on it. Messages
// that fail their checks are dropped without a word.
bool seeking_step(Seeker* s) {
    const uint64_t now = wall_ms();
    std::vector<PairingNote> out;
    std::vector<uint8_t> payload;
    std::string topic;
    for (size_t i = 0; i < s->brokers.size(); ++i) {
        BrokerLink* b = s->brokers[i];
        // A bounded take a step: a flood waits in the link's own queue.
        for (int n = 0; b && n < 64 && broker_take(b, payload, &topic); ++n) {
            if (topic == s->pool) {
                Seek seek;
                if (read_seek(payload.data(), payload.size(), now, seek) == SeekRead::ok) {
                    heard_seek(s->pairing, seek, static_cast<int>(i), now);
                }
            } else {
                SeekNote note;
                if (read_note(s->keys, payload.data(), payload.size(), now, note) == NoteRead::ok) {
                    heard_note(s->pairing, note, now, out);
                }
            }
        }
    }
    // The withdrawn seek goes out only when matched turns true between here and the check after
    // pairing_step, so further steps on a made match do not repeat it.
    const bool was_matched = s->pairing.matched;
    pairing_step(
        s->pairing, now, [] { return new_match_code(); }, out);
    send(s, out, now);
    if (s->pairing.matched && !was_matched) {
        publish_withdrawn(s, now); // naming the partner
    }
    if (!s->pairing.matched && now >= s->next_seek) {
        // Counted from now and not from the missed time, so a late step sends one seek and not a
        // burst to catch up.
        s->next_seek = now + SEEK_EVERY_MS;
        publish_seek(s, now);
    }
    return s->pairing.matched;
}

SeekResult seek_result(const Seeker* s) {
    SeekResult r;
    r.code = s->pairing.code;
    r.hosts = s->pairing.hosts;
    // The broker and the stranger's level come from the partner's entry in the pool; without one,
    // the defaults of SeekResult stay.
    const auto it = s->pairing.pool.find(s->pairing.partner);
    if (it != s->pairing.pool.end()) {
        r.broker = static_cast<size_t>(it->second.broker);
        r.theirs = it->second.seek.level;
    }
    return r;
}

void back_to_pool(Seeker* s) {
    meeting_failed(s->pairing);
    s->next_seek = wall_ms(); // heard again at the next step
}

SeekView seek_view(const Seeker* s) {
    const uint64_t now = wall_ms();
    SeekView v;
    v.seekers = seekers_heard(s->pairing, now);
    // If the wall clock was set back past the start, the wait shows as 0 instead of wrapping to a
    // huge number.
    const uint64_t waited = now > s->pairing.started_ms ? now - s->pairing.started_ms : 0;
    v.waited_s = static_cast<int>(waited / 1000);
    const uint16_t range = range_after(waited);
    const int level = s->pairing.level;
    // Cut to the scale: level 950 with a range of 100 shows 850 to 1000, and a range of ANY_LEVEL
    // shows 0 to 1000.
    v.lowest = range >= ANY_LEVEL ? 0 : std::max(0, level - range);
    v.highest = range >= ANY_LEVEL ? LEVEL_TOP : std::min(LEVEL_TOP, level + range);
    return v;
}

void stop_seeking(Seeker* s) {
    if (!s) {
        return;
    }
    // A matched search has already left the pool, so only an unmatched one withdraws here, while
    // its links are still open.
    if (!s->pairing.matched) {
        // The last seek says it stopped: nobody waits on an invitation to it.
        s->pairing.matched = true;
        publish_withdrawn(s, wall_ms());
    }
    for (BrokerLink* b : s->brokers) {
        if (b) {
            close_broker(b, "");
        }
    }
    delete s;
}
