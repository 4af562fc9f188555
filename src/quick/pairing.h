#pragma once

// Pairing strangers without a referee. No two seekers see the same pool
// (seeks are not retained, messages are lost, seekers come and go), so
// the rule needs no shared view:
//  - of two seeks in each other's range, only the one with the lower id
//    invites, and only once the other's seek says it hears this one (a
//    seek names a few of those below it, and the first two named invite
//    first);
//  - a seeker has at most one invitation out, and while it has one it
//    accepts none (it answers "busy");
//  - the invited seeker accepts the first invitation it can, and the match
//    is then the meeting by the invitation's code, which is the
//    commitment: an acceptance that comes after the inviter moved on is
//    answered "gone";
//  - an invitation unanswered for INVITE_TIMEOUT_MS, or a meeting that does
//    not start, puts both back in the pool, and a search never pairs again
//    with an id that failed it.
// Invitations go from a lower id to a higher one only, so they form no
// cycle: the highest id of any chain has none out and accepts. A seeker
// becomes matched only by accepting while it has none out, or by the
// acceptance of its one invitation, and once matched it neither invites
// nor accepts: it can never be in two matches.
// This is the rule alone, a function of what was heard and the time; the
// brokers, the keys and the meeting are the caller's.
#include "seek_message.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

inline constexpr uint64_t SEEK_EVERY_MS = 2000;     // a seeker publishes its seek
inline constexpr uint64_t HEARD_FOR_MS = 6000;      // a seek not heard again within this has left
inline constexpr uint64_t ONE_ID_EVERY_MS = 1000;   // a seek from an id heard sooner is dropped
inline constexpr uint64_t INVITE_TIMEOUT_MS = 6000; // an invitation unanswered this long fails
inline constexpr uint64_t BUSY_PAUSE_MS = 2000;     // a busy seeker is not invited again sooner
inline constexpr int BUSY_MOST = 3;                 // busy this often: it counts as failed
inline constexpr size_t POOL_MOST = 256;            // seeks kept at once
inline constexpr size_t FAILED_MOST = 4096;         // ids that failed, kept for the search
inline constexpr size_t WITHDRAWN_MOST = 1024;      // withdrawals kept at once
// A seek names at most NAMED_MOST of those below it that may invite it,
// the nearest first and the last NAMED_IN_TURN places taking the rest in
// turn. The first NAMED_FIRST named invite it at once; one named further
// down waits until NAMED_LATER_MS (a round trip) after it was first named,
// so that in a crowd a seeker is not raced for by everyone below it, and
// in a flood of seeks that never invite, a real one named behind them
// still does.
inline constexpr size_t NAMED_MOST = 12;
inline constexpr size_t NAMED_IN_TURN = 2;
inline constexpr size_t NAMED_FIRST = 2;
inline constexpr uint64_t NAMED_LATER_MS = 4000;
// Second copies of notes a seeker sends in a minute at most, so that what
// it sends stays within its budget however much it is invited.
inline constexpr int COPIES_A_MINUTE = 8;

// The range a seek takes, by how long it has waited: +-100 at once, +-200
// after 15 s, anyone after 40 s.
uint16_t range_after(uint64_t waited_ms);
// Whether each of two seeks lies in the other's range.
bool seeks_match(uint16_t level_a, uint16_t range_a, uint16_t level_b, uint16_t range_b);

struct Heard {
    Seek seek;
    int broker = 0;           // the first broker it came by: notes to it go there
    uint64_t heard_ms = 0;    // when it was last taken
    uint64_t first_ms = 0;    // when it was first taken (into the pool this time)
    uint64_t pause_until = 0; // answered busy: not invited before
    int busy = 0;
    uint64_t named_ms = 0; // when its seek first named this side (0: not yet)
};

struct Pairing {
    SeekId me{};
    uint8_t rules = 0;
    uint16_t level = 500;
    uint64_t started_ms = 0;
    std::map<SeekId, Heard> pool;
    std::set<SeekId> failed;
    // Seekers heard withdrawing, by the time their withdrawn seek says: a
    // seek of theirs from before that, come late by another way, is not
    // taken as a seeker back in the pool. Kept while such seeks are fresh.
    std::map<SeekId, uint64_t> withdrawn;
    // The one invitation out.
    bool inviting = false;
    SeekId invited{};
    std::string invite_code;
    uint64_t invited_ms = 0;
    // Second copies of notes sent in the minute copies_minute.
    uint64_t copies_minute = 0;
    int copies_sent = 0;
    // The match agreed: the partner, the code, and whether this side hosts
    // it (the inviter, whose code it is).
    bool matched = false;
    SeekId partner{};
    std::string code;
    bool hosts = false;
};

// What the rule asks the caller to send: a note of this kind to this id,
// on the broker its seek came by, this many times one after the other.
struct PairingNote {
    NoteKind kind = NoteKind::invite;
    SeekId to{};
    std::string code;
    int broker = 0;
    int copies = 1;
};

void start_pairing(Pairing& p, const SeekId& me, uint8_t rules, uint16_t level, uint64_t now_ms);

// The seek this side publishes now (withdrawn once it is matched: the
// caller publishes that one last, and one as it stops): its level, its
// range, how long it has waited, and the seeks in its range below it in id
// that it hears (those that may invite it), NAMED_MOST at most: the
// nearest always, the rest in turn in its last places.
Seek own_seek(const Pairing& p, uint64_t now_ms);

// A seek read from a broker (read_seek gave it ok). Our own, another
// rules', and one from an id heard within ONE_ID_EVERY_MS are dropped; a
// full pool keeps the seeks nearest this side's level; a withdrawn one
// leaves the pool at once, but for the one invited, whose acceptance may
// be on its way.
void heard_seek(Pairing& p, const Seek& seek, int broker, uint64_t now_ms);

// A note read from a broker (read_note gave it ok), and what to answer.
void heard_note(Pairing& p, const SeekNote& note, uint64_t now_ms, std::vector<PairingNote>& out);

// The time passes: seeks not heard lately leave, an invitation unanswered
// fails, and a seeker with none out invites the best it can: mutually in
// range, above it in id, hearing it, not failed, with no invitation out
// of its own (it would answer busy; this side stays free to be invited
// instead), the nearest level first, then the one that has waited longest. new_code makes the
// match's code.
void pairing_step(Pairing& p, uint64_t now_ms, const std::function<std::string()>& new_code,
                  std::vector<PairingNote>& out);

// The meeting by the code did not start: both go back to the pool, and
// this search never pairs with that id again.
void meeting_failed(Pairing& p);

// How many seek now by these rules, as the waiting screen says: those
// heard lately, this side included.
int seekers_heard(const Pairing& p, uint64_t now_ms);
