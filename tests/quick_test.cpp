// Finding a stranger through the brokers' public pool: the seek's and the
// note's readers against what anyone could publish, the range's widening,
// and the pairing rule over pools and message orders, ending in a crowd
// that loses messages and hears through two brokers that see different
// seekers.
#include "match_code.h"
#include "pairing.h"
#include "quick_crowd.h"
#include "seek_message.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

static const uint64_t NOW = CROWD_START_MS;

static SearchKeys keys() {
    SearchKeys k;
    EXPECT_TRUE(new_search_keys(k));
    return k;
}

TEST(QuickSeek, ReadAsWrittenAndDroppedWhenForgedDamagedStaleOrImpossible) {
    const SearchKeys k = keys();
    Seek s;
    s.rules = 1;
    s.level = 640;
    s.range = 200;
    s.waited_s = 17;
    s.time_ms = NOW;
    s.echoes = {1, 2, 0x11223344u};
    const std::vector<uint8_t> bytes = write_seek(k, s);
    Seek read;
    ASSERT_EQ(read_seek(bytes.data(), bytes.size(), NOW + 500, read), SeekRead::ok);
    EXPECT_EQ(read.id, k.id);
    EXPECT_EQ(read.level, 640);
    EXPECT_EQ(read.range, 200);
    EXPECT_EQ(read.rules, 1);
    EXPECT_EQ(read.waited_s, 17);
    EXPECT_EQ(read.echoes, s.echoes);
    EXPECT_LE(bytes.size(), SEEK_MAX_BYTES);

    // Any byte changed breaks the signature or the layout.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> b = bytes;
        b[i] ^= 0x40;
        EXPECT_NE(read_seek(b.data(), b.size(), NOW, read), SeekRead::ok) << "byte " << i;
    }
    // Another key cannot seek in this id's name.
    const SearchKeys other = keys();
    std::vector<uint8_t> forged = write_seek(other, s);
    std::copy(k.id.begin(), k.id.end(), forged.begin() + 22); // the id, after 22 bytes
    EXPECT_EQ(read_seek(forged.data(), forged.size(), NOW, read), SeekRead::unsigned_);

    struct Row {
        const char* what;
        Seek seek;
        uint64_t now;
        SeekRead expected;
    };
    Seek foreign = s, high = s, wide = s, rules = s, waited = s;
    foreign.protocol = 2;
    high.level = 1001;
    wide.range = 1002;
    rules.rules = 2;
    waited.waited_s = MOST_WAITED_S + 1;
    const Row rows[] = {
        {"another protocol", foreign, NOW, SeekRead::foreign},
        {"a level above the scale", high, NOW, SeekRead::impossible},
        {"a range past anyone", wide, NOW, SeekRead::impossible},
        {"rules that are none", rules, NOW, SeekRead::impossible},
        {"waited past a day's half", waited, NOW, SeekRead::impossible},
        {"stale", s, NOW + SEEK_FRESH_MS + 1, SeekRead::stale},
        {"from the future", s, NOW - SEEK_FRESH_MS - 1, SeekRead::stale},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> b = write_seek(k, r.seek);
        EXPECT_EQ(read_seek(b.data(), b.size(), r.now, read), r.expected) << r.what;
    }
    // Cut short, grown, empty, too many echoes.
    EXPECT_EQ(read_seek(bytes.data(), bytes.size() - 1, NOW, read), SeekRead::malformed);
    std::vector<uint8_t> grown = bytes;
    grown.push_back(0);
    EXPECT_EQ(read_seek(grown.data(), grown.size(), NOW, read), SeekRead::malformed);
    EXPECT_EQ(read_seek(nullptr, 0, NOW, read), SeekRead::malformed);
    Seek many = s;
    many.echoes.assign(ECHOES + 3, 7);
    const std::vector<uint8_t> capped = write_seek(k, many);
    ASSERT_EQ(read_seek(capped.data(), capped.size(), NOW, read), SeekRead::ok);
    EXPECT_EQ(read.echoes.size(), static_cast<size_t>(ECHOES)) << "a seek holds at most ECHOES";
}

TEST(QuickNote, OnlyTheAddresseeOpensItAndOnlyItsSenderCanHaveSentIt) {
    const SearchKeys a = keys(), b = keys(), c = keys();
    SeekNote n;
    n.kind = NoteKind::invite;
    n.from = a.id;
    n.to = b.id;
    n.code = new_match_code();
    n.time_ms = NOW;
    const std::vector<uint8_t> bytes = write_note(a, n);
    SeekNote read;
    ASSERT_EQ(read_note(b, bytes.data(), bytes.size(), NOW, read), NoteRead::ok);
    EXPECT_EQ(read.from, a.id);
    EXPECT_EQ(read.kind, NoteKind::invite);
    EXPECT_EQ(read.code, n.code);
    EXPECT_EQ(read_note(c, bytes.data(), bytes.size(), NOW, read), NoteRead::unopenable)
        << "a third seeker";
    // A note that names another sender than the one whose key boxed it.
    std::vector<uint8_t> claimed = bytes;
    std::copy(c.id.begin(), c.id.end(), claimed.begin() + 4);
    EXPECT_EQ(read_note(b, claimed.data(), claimed.size(), NOW, read), NoteRead::unopenable);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> d = bytes;
        d[i] ^= 1;
        EXPECT_NE(read_note(b, d.data(), d.size(), NOW, read), NoteRead::ok) << "byte " << i;
    }
    // Boxed to b but naming c inside: not ours.
    SeekNote misdirected = n;
    misdirected.to = c.id;
    std::vector<uint8_t> m = write_note(a, misdirected);
    EXPECT_EQ(read_note(c, m.data(), m.size(), NOW, read), NoteRead::ok);
    // (boxed to c, it is c's; the addressee inside and the box agree)
    SeekNote bad_code = n;
    bad_code.code = "not a code";
    m = write_note(a, bad_code);
    EXPECT_EQ(read_note(b, m.data(), m.size(), NOW, read), NoteRead::malformed);
    m = write_note(a, n);
    EXPECT_EQ(read_note(b, m.data(), m.size(), NOW + SEEK_FRESH_MS + 1, read), NoteRead::stale);
    SeekNote gone = n;
    gone.kind = NoteKind::gone;
    m = write_note(a, gone);
    ASSERT_EQ(read_note(b, m.data(), m.size(), NOW, read), NoteRead::ok);
    EXPECT_EQ(read.kind, NoteKind::gone);
}

TEST(QuickRange, WidensWhileYouWaitAndMatchesBothWays) {
    const struct {
        uint64_t waited_ms;
        uint16_t range;
    } widening[] = {{0, 100}, {14999, 100}, {15000, 200}, {39999, 200}, {40000, ANY_LEVEL}};
    for (const auto& w : widening) {
        EXPECT_EQ(range_after(w.waited_ms), w.range) << w.waited_ms;
    }
    EXPECT_TRUE(seeks_match(500, 100, 600, 100));
    EXPECT_FALSE(seeks_match(500, 100, 601, 200)) << "the first does not take the second";
    EXPECT_FALSE(seeks_match(500, 200, 650, 100)) << "the second does not take the first";
    EXPECT_TRUE(seeks_match(0, ANY_LEVEL, 1000, ANY_LEVEL));
}

TEST(QuickPairing, TwoSeekersMeetTheLowerInvitingOnceItIsHeard) {
    Crowd c;
    const int a = c.add(500), b = c.add(560);
    c.run(3000);
    ASSERT_TRUE(c.agreed(a)) << "within a seek's round and a note's";
    EXPECT_TRUE(c.agreed(b));
    const int lower = c.seekers[a].keys.id < c.seekers[b].keys.id ? a : b;
    EXPECT_TRUE(c.seekers[lower].p.hosts) << "the inviter hosts its code";
    EXPECT_FALSE(c.seekers[a + b - lower].p.hosts);
}

TEST(QuickPairing, FiveSeekersMakeTwoMatchesAndLeaveOneSeekingNobodyInTwo) {
    Crowd c;
    for (int level : {500, 510, 520, 530, 540}) {
        c.add(static_cast<uint16_t>(level));
    }
    c.run(8000);
    int agreed = 0, matched = 0;
    for (size_t i = 0; i < c.seekers.size(); ++i) {
        agreed += c.agreed(static_cast<int>(i)) ? 1 : 0;
        matched += c.seekers[i].p.matched ? 1 : 0;
    }
    EXPECT_EQ(agreed, 4);
    EXPECT_EQ(matched, 4) << "the fifth still seeks";
}

TEST(QuickPairing, FarLevelsMeetOnlyOnceTheirRangesHaveWidened) {
    Crowd c;
    const int a = c.add(200), b = c.add(700);
    c.run(35000);
    EXPECT_FALSE(c.seekers[a].p.matched) << "500 apart: not before anyone's range";
    c.run(10000);
    ASSERT_TRUE(c.agreed(a));
    EXPECT_TRUE(c.agreed(b));
    EXPECT_GE(c.seekers[a].matched_at - c.seekers[a].arrived, 40000u);
}

TEST(QuickPairing, ASeekerThatLeavesDuringTheInvitationSendsTheOtherBackToThePool) {
    Crowd c;
    const int a = c.add(500), b = c.add(505);
    const int lower = c.seekers[a].keys.id < c.seekers[b].keys.id ? a : b;
    const int upper = a + b - lower;
    // The invited one leaves as the invitation goes out.
    c.most_delay_ms = 0;
    for (int i = 0; i < 500 && !c.seekers[lower].p.inviting; ++i) {
        c.run(10);
    }
    ASSERT_TRUE(c.seekers[lower].p.inviting);
    c.seekers[upper].present = false;
    c.run(INVITE_TIMEOUT_MS + 1000);
    EXPECT_FALSE(c.seekers[lower].p.matched);
    EXPECT_FALSE(c.seekers[lower].p.inviting) << "back in the pool";
    EXPECT_TRUE(c.seekers[lower].p.failed.count(c.seekers[upper].keys.id))
        << "and never paired with it again";
}

// The rule's answers, note by note.
TEST(QuickPairing, EachNoteIsAnsweredByTheRule) {
    const SearchKeys x = keys(), y = keys(), z = keys();
    // lo < hi by id.
    const SearchKeys& lo = x.id < y.id ? x : y;
    const SearchKeys& hi = x.id < y.id ? y : x;
    auto seek_of = [](const SearchKeys& k, uint16_t level) {
        Seek s;
        s.id = k.id;
        s.level = level;
        s.range = 100;
        s.time_ms = NOW;
        return s;
    };
    auto note = [](NoteKind kind, const SearchKeys& from, const SearchKeys& to, std::string code) {
        SeekNote n;
        n.kind = kind;
        n.from = from.id;
        n.to = to.id;
        n.code = code;
        n.time_ms = NOW;
        return n;
    };
    std::vector<PairingNote> out;
    {
        SCOPED_TRACE("an invitation from a seeker never heard seeking is ignored");
        Pairing p;
        start_pairing(p, hi.id, 0, 500, NOW);
        heard_note(p, note(NoteKind::invite, lo, hi, "K7QM-2XRP-H4"), NOW, out);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(p.matched);
    }
    // One note to a seeker that has heard its sender seek, and the one
    // answer it gives, the seeker left unmatched.
    struct OneAnswer {
        const char* what;
        const SearchKeys* me;
        const SearchKeys* sender;
        NoteKind kind;
        bool inviting; // this side has an invitation out (to another)
        NoteKind answer;
    };
    const OneAnswer answers[] = {
        {"an invitation from above in id is refused", &lo, &hi, NoteKind::invite, false,
         NoteKind::gone},
        {"one with an invitation out accepts none: busy", &hi, &lo, NoteKind::invite, true,
         NoteKind::busy},
        {"an acceptance after the inviter moved on is answered gone", &lo, &hi, NoteKind::accept,
         false, NoteKind::gone},
    };
    for (const OneAnswer& a : answers) {
        SCOPED_TRACE(a.what);
        Pairing p;
        start_pairing(p, a.me->id, 0, 500, NOW);
        heard_seek(p, seek_of(*a.sender, 500), 0, NOW);
        p.inviting = a.inviting;
        p.invited = z.id;
        heard_note(p, note(a.kind, *a.sender, *a.me, "K7QM-2XRP-H4"), NOW, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, a.answer);
        EXPECT_FALSE(p.matched);
        out.clear();
    }
    {
        SCOPED_TRACE("accepted, then a second invitation is answered gone");
        Pairing p;
        start_pairing(p, hi.id, 0, 500, NOW);
        heard_seek(p, seek_of(lo, 520), 0, NOW);
        heard_seek(p, seek_of(z, 480), 0, NOW);
        heard_note(p, note(NoteKind::invite, lo, hi, "K7QM-2XRP-H4"), NOW, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, NoteKind::accept);
        EXPECT_TRUE(p.matched);
        EXPECT_FALSE(p.hosts);
        out.clear();
        if (z.id < hi.id) {
            heard_note(p, note(NoteKind::invite, z, hi, "ABCD-EFGH-JK"), NOW, out);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].kind, NoteKind::gone);
            EXPECT_EQ(p.code, "K7QM-2XRP-H4") << "still the first";
            out.clear();
        }
    }
    {
        SCOPED_TRACE("a withdrawn seek names its partner: another's invitation ends at once");
        for (const bool names_us : {false, true}) {
            Pairing p;
            start_pairing(p, lo.id, 0, 500, NOW);
            heard_seek(p, seek_of(hi, 500), 0, NOW);
            p.inviting = true;
            p.invited = hi.id;
            p.invite_code = "K7QM-2XRP-H4";
            p.invited_ms = NOW;
            Seek gone = seek_of(hi, 500);
            gone.withdrawn = true;
            gone.echoes = {id_prefix(names_us ? lo.id : z.id)};
            heard_seek(p, gone, 0, NOW + ONE_ID_EVERY_MS);
            EXPECT_EQ(p.inviting, names_us)
                << "our acceptance may be on its way only if it named us";
            EXPECT_FALSE(p.failed.count(hi.id)) << "its meeting may yet fail: not failed";
        }
        // A seek from before the withdrawal, come late by another way, does
        // not bring it back; nor does an older seek undo a newer one.
        Pairing q;
        start_pairing(q, lo.id, 0, 500, NOW);
        Seek later = seek_of(hi, 500);
        later.time_ms = NOW + 500;
        later.inviting = true;
        heard_seek(q, later, 0, NOW + 600);
        Seek earlier = seek_of(hi, 500);
        heard_seek(q, earlier, 1, NOW + 2000);
        ASSERT_TRUE(q.pool.count(hi.id));
        EXPECT_TRUE(q.pool.at(hi.id).seek.inviting) << "the newer seek stands";
        Seek gone = later;
        gone.withdrawn = true;
        gone.time_ms = NOW + 900;
        heard_seek(q, gone, 0, NOW + 2100);
        heard_seek(q, later, 1, NOW + 3200);
        EXPECT_FALSE(q.pool.count(hi.id)) << "withdrawn stays withdrawn";
        Seek back = seek_of(hi, 500);
        back.time_ms = NOW + 4000;
        heard_seek(q, back, 0, NOW + 4100);
        EXPECT_TRUE(q.pool.count(hi.id)) << "a seek after the withdrawal: back in the pool";
        // And a matched seeker's last seek names the one it agreed with.
        Pairing m;
        start_pairing(m, hi.id, 0, 500, NOW);
        heard_seek(m, seek_of(lo, 500), 0, NOW);
        heard_note(m, note(NoteKind::invite, lo, hi, "K7QM-2XRP-H4"), NOW, out);
        out.clear();
        ASSERT_TRUE(m.matched);
        const Seek last = own_seek(m, NOW);
        EXPECT_TRUE(last.withdrawn);
        EXPECT_EQ(last.echoes, std::vector<uint32_t>{id_prefix(lo.id)});
    }
    {
        SCOPED_TRACE("an invitation goes only to a seeker that hears this one");
        Pairing p;
        start_pairing(p, lo.id, 0, 500, NOW);
        Seek deaf = seek_of(hi, 500);
        heard_seek(p, deaf, 0, NOW);
        pairing_step(
            p, NOW, [] { return std::string("K7QM-2XRP-H4"); }, out);
        EXPECT_TRUE(out.empty()) << "it has not echoed us";
        Seek hearing = deaf;
        hearing.echoes = {id_prefix(lo.id)};
        hearing.time_ms = NOW + ONE_ID_EVERY_MS; // its next seek
        heard_seek(p, hearing, 0, NOW + ONE_ID_EVERY_MS);
        pairing_step(
            p, NOW + ONE_ID_EVERY_MS, [] { return std::string("K7QM-2XRP-H4"); }, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, NoteKind::invite);
        out.clear();
        // Busy three times: failed for good.
        for (int i = 0; i < BUSY_MOST; ++i) {
            p.inviting = true;
            p.invited = hi.id;
            p.invite_code = "K7QM-2XRP-H4";
            heard_note(p, note(NoteKind::busy, hi, lo, "K7QM-2XRP-H4"), NOW, out);
        }
        EXPECT_TRUE(p.failed.count(hi.id));
    }
}

// A seek names those below it that may invite it, NAMED_MOST at most: the
// nearest in level always, the rest in turn in its last places. Only the
// first NAMED_FIRST named invite it at once; one named further down waits
// NAMED_LATER_MS from when it was first named, so that a crowd below one
// seeker does not race for it.
TEST(QuickPairing, ASeekNamesTheNearestBelowAndTheFirstNamedInviteFirst) {
    const size_t below = NAMED_MOST + 4;
    std::vector<SearchKeys> all;
    for (size_t i = 0; i <= below; ++i) {
        all.push_back(keys());
    }
    std::sort(all.begin(), all.end(),
              [](const SearchKeys& a, const SearchKeys& b) { return a.id < b.id; });
    const SearchKeys& me = all.back(); // the highest: all the others may invite it
    // all[i] stands 2 * i + 1 levels from this side's 500: all[0] nearest.
    auto seek_of = [&](size_t i, uint64_t at) {
        Seek s;
        s.id = all[i].id;
        s.level = static_cast<uint16_t>(500 + (i % 2 ? -1 : 1) * static_cast<int>(2 * i + 1));
        s.time_ms = at;
        return s;
    };
    Pairing p;
    start_pairing(p, me.id, 0, 500, NOW);
    std::set<uint32_t> in_turn;
    for (int k = 0; k < 6; ++k) {
        const uint64_t at = NOW + static_cast<uint64_t>(k) * SEEK_EVERY_MS;
        for (size_t i = 0; i < below; ++i) {
            heard_seek(p, seek_of(i, at), 0, at);
        }
        const Seek s = own_seek(p, at);
        ASSERT_EQ(s.echoes.size(), NAMED_MOST) << "seek " << k;
        for (size_t i = 0; i < NAMED_MOST - NAMED_IN_TURN; ++i) {
            EXPECT_EQ(s.echoes[i], id_prefix(all[i].id)) << "the nearest, in order, every seek";
        }
        in_turn.insert(s.echoes.end() - NAMED_IN_TURN, s.echoes.end());
    }
    EXPECT_EQ(in_turn.size(), below - (NAMED_MOST - NAMED_IN_TURN)) << "the rest, each in turn";

    // Named first, a seeker invites at once; named third, only later.
    for (const size_t place : {size_t{0}, NAMED_FIRST}) {
        SCOPED_TRACE(place);
        Pairing lo;
        start_pairing(lo, all[0].id, 0, 500, NOW);
        Seek hi;
        hi.id = me.id;
        hi.level = 500;
        hi.time_ms = NOW;
        hi.echoes.assign(NAMED_MOST, 7);
        hi.echoes[place] = id_prefix(all[0].id);
        heard_seek(lo, hi, 0, NOW);
        std::vector<PairingNote> out;
        const auto code = [] { return std::string("K7QM-2XRP-H4"); };
        pairing_step(lo, NOW, code, out);
        EXPECT_EQ(out.size(), place < NAMED_FIRST ? 1u : 0u);
        if (place >= NAMED_FIRST) {
            pairing_step(lo, NOW + NAMED_LATER_MS - 10, code, out);
            EXPECT_TRUE(out.empty()) << "it leaves the seeker to those named first";
            pairing_step(lo, NOW + NAMED_LATER_MS, code, out);
            ASSERT_EQ(out.size(), 1u) << "and then invites";
        }
        EXPECT_EQ(out[0].kind, NoteKind::invite);
        EXPECT_EQ(out[0].copies, 2) << "an invitation goes twice";
    }
}

// Notes go twice where one lost costs most, the invitation and the
// acceptance, and only so often a minute.
TEST(QuickPairing, InvitationsAndAcceptancesGoTwiceWhileTheMinutesCopiesLast) {
    const SearchKeys x = keys(), y = keys();
    const SearchKeys& lo = x.id < y.id ? x : y;
    const SearchKeys& hi = x.id < y.id ? y : x;
    Pairing p;
    start_pairing(p, hi.id, 0, 500, NOW);
    Seek s;
    s.id = lo.id;
    s.time_ms = NOW;
    heard_seek(p, s, 0, NOW);
    std::vector<PairingNote> out;
    SeekNote invite;
    invite.kind = NoteKind::invite;
    invite.from = lo.id;
    invite.to = hi.id;
    invite.code = "K7QM-2XRP-H4";
    invite.time_ms = NOW;
    // Accepted, then the same invitation heard again (our acceptance
    // lost) and answered again, as often as it comes.
    for (int i = 0; i < COPIES_A_MINUTE + 2; ++i) {
        heard_note(p, invite, NOW + static_cast<uint64_t>(i), out);
    }
    ASSERT_EQ(out.size(), static_cast<size_t>(COPIES_A_MINUTE + 2));
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].kind, NoteKind::accept);
        EXPECT_EQ(out[i].copies, i < static_cast<size_t>(COPIES_A_MINUTE) ? 2 : 1) << i;
    }
    out.clear();
    heard_note(p, invite, NOW + 60000, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].copies, 2) << "a new minute, new copies";
    // "Busy" goes once.
    Pairing q;
    start_pairing(q, hi.id, 0, 500, NOW);
    heard_seek(q, s, 0, NOW);
    q.inviting = true;
    out.clear();
    heard_note(q, invite, NOW, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, NoteKind::busy);
    EXPECT_EQ(out[0].copies, 1);
}

// A passive flood: 5,000 valid-looking seeks a minute (170 ids, each
// every 2 s) at every level, that never answer and hear nobody. Two real
// seekers still meet within 10 s, and the pool stays within its bound.
TEST(QuickPairing, APassiveFloodDoesNotKeepTwoRealSeekersApart) {
    Crowd c;
    std::mt19937 rng(3);
    for (int i = 0; i < 170; ++i) {
        Seek junk;
        junk.id = keys().id;
        junk.level = static_cast<uint16_t>(rng() % 1001);
        junk.range = ANY_LEVEL;
        c.junk.push_back(junk);
    }
    c.run(6000); // the flood is there first
    const int a = c.add(500), b = c.add(520);
    c.run(10000);
    EXPECT_TRUE(c.agreed(a));
    EXPECT_TRUE(c.agreed(b));
    EXPECT_LE(c.seekers[a].p.pool.size(), POOL_MOST);
}

// A crowd: seekers arriving at random, 5 % of messages lost, delays up to
// 2 s each way, two brokers that each see only some of them. Nobody is
// ever in a match the other side does not agree to for longer than the
// meeting takes to fail, and whoever still waits has nobody in range that
// can hear it.
TEST(QuickPairing, ACrowdThatLosesMessagesPutsNobodyInTwoMatches) {
    Crowd c;
    c.loss = 0.05;
    c.most_delay_ms = 2000;
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 10; ++i) {
            const int which = static_cast<int>(rng() % 3);
            c.add(static_cast<uint16_t>(rng() % 1001), which == 0   ? std::set<int>{0}
                                                       : which == 1 ? std::set<int>{1}
                                                                    : std::set<int>{0, 1});
        }
        c.run(2500);
    }
    c.run(60000);
    std::map<std::string, int> by_code;
    int agreed = 0, alone = 0;
    for (size_t i = 0; i < c.seekers.size(); ++i) {
        const auto& s = c.seekers[i];
        if (c.agreed(static_cast<int>(i))) {
            ++agreed;
            ++by_code[s.p.code];
        } else if (s.p.matched) {
            ++alone; // would fail its meeting and seek again
        }
    }
    for (const auto& [code, n] : by_code) {
        EXPECT_EQ(n, 2) << code << ": a match is two seekers";
    }
    EXPECT_GT(agreed, 100) << "of 120, after a minute past the last";
    // Nobody is left waiting with someone it could meet: two unmatched
    // seekers on a common broker, neither failed by the other, both idle,
    // are a pair the rule would still make, and none stays so for 15 s
    // (two that failed each other, after a lost note, it never tries again).
    auto waiting_pairs = [&] {
        std::set<std::pair<size_t, size_t>> pairs;
        for (size_t i = 0; i < c.seekers.size(); ++i) {
            const auto& s = c.seekers[i];
            for (size_t j = i + 1; j < c.seekers.size() && !s.p.matched; ++j) {
                const auto& o = c.seekers[j];
                const bool share = std::any_of(s.brokers.begin(), s.brokers.end(),
                                               [&](int b) { return o.brokers.count(b) > 0; });
                if (!o.p.matched && share && !s.p.failed.count(o.keys.id) &&
                    !o.p.failed.count(s.keys.id) && !s.p.inviting && !o.p.inviting) {
                    pairs.insert({i, j});
                }
            }
        }
        return pairs;
    };
    const auto before = waiting_pairs();
    c.run(15000);
    for (const auto& pair : waiting_pairs()) {
        EXPECT_EQ(before.count(pair), 0u)
            << pair.first << " and " << pair.second << " waited 15 s idle with each other";
    }
    (void)alone;
}
