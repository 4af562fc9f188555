// The pieces of a match by a code that need no network: the code, the
// keys it gives, the sealed messages and what their reader drops, the
// relay's batches and the window that takes each once, STUN's answers,
// and the TXT record of a game at home.
#include "home_game_record.h"
#include "home_network.h"
#include "match_code.h"
#include "online_game.h"
#include "online_message.h"
#include "relay_message.h"
#include "stun_message.h"
#include "stun_query.h"
#include "watch_message.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <set>

// Wall-clock milliseconds, used both to stamp a message and as the reader's idea of now. Each call
// reads the clock afresh, so a few milliseconds pass between sealing and opening, and time checks
// here need margins much wider than that.
static uint64_t now_ms() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

TEST(MatchCode, NewCodesAreGroupedFromTheAlphabetAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string code = new_match_code();
        ASSERT_EQ(code.size(), 12u);
        EXPECT_EQ(code[4], '-');
        EXPECT_EQ(code[9], '-');
        for (char c : code) {
            EXPECT_EQ(std::string("01IO").find(c), std::string::npos) << code;
        }
        std::string again;
        // Starts at a value that is not the expected one, so finding 0 afterwards shows that
        // read_match_code wrote it.
        size_t broker = 9;
        EXPECT_TRUE(read_match_code(code, again, broker));
        EXPECT_EQ(again, code);
        EXPECT_EQ(broker, 0u) << "a code of the first broker is the ten characters alone";
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// As players type it; and the eleventh sign, where there is one, the
// place of its broker in the list.
TEST(MatchCode, ACodeIsReadAsPlayersTypeIt) {
    const size_t UNKNOWN = CODE_UNKNOWN_BROKER;
    struct Row {
        const char* typed;
        const char* read; // null: not a code
        size_t broker;
    };
    // Case, spaces, dashes and a newline do not matter, but an underscore is refused. The eleventh
    // sign counts places from 2, since the first broker has no sign: 2 reads as place 1, 4 as
    // place 3, 9 as place 8. Z is a valid sign that names no known broker, so the code still
    // reads; 1 is no sign of a code, and twelve signs are too many.
    const Row rows[] = {
        {"K7QM-2XRP-H4", "K7QM-2XRP-H4", 0},
        {"k7qm2xrph4", "K7QM-2XRP-H4", 0},
        {" k7qm 2xrp h4\n", "K7QM-2XRP-H4", 0},
        {"K7QM-2XRP-H", nullptr, 0},
        {"K7QM-2XRP-H0", nullptr, 0},
        {"K7QM-2XRP-HI", nullptr, 0},
        {"", nullptr, 0},
        {"K7QM_2XRP_H4", nullptr, 0},
        {"K7QM-2XRP-H4-2", "K7QM-2XRP-H4", 1},
        {"k7qm2xrph42", "K7QM-2XRP-H4", 1},
        {"K7QM-2XRP-H4-9", "K7QM-2XRP-H4", 8},
        {"K7QM-2XRP-H4-Z", "K7QM-2XRP-H4", UNKNOWN},
        {"K7QM-2XRP-H44", "K7QM-2XRP-H4", 3},
        {"K7QM-2XRP-H4-1", nullptr, 0},
        {"K7QM-2XRP-H4-22", nullptr, 0},
    };
    for (const Row& r : rows) {
        std::string code;
        // No row expects 77, so a reader that forgot to set the place would be caught. After a
        // refusal neither result is looked at.
        size_t broker = 77;
        EXPECT_EQ(read_match_code(r.typed, code, broker), r.read != nullptr) << r.typed;
        if (r.read) {
            EXPECT_EQ(code, r.read) << r.typed;
            EXPECT_EQ(broker, r.broker) << r.typed;
        }
    }
    // Written as read: the first broker's code is the ten alone.
    for (size_t place = 0; place < 4; ++place) {
        const std::string written = code_on_broker("K7QM-2XRP-H4", place);
        // Place 0 adds nothing to the 12 characters; any other place adds two, a dash and one
        // sign. Reading the text back must give the same place, so writer and reader have to be
        // changed together.
        EXPECT_EQ(written.size(), place == 0 ? 12u : 14u) << written;
        std::string code;
        size_t broker = 77;
        ASSERT_TRUE(read_match_code(written, code, broker)) << written;
        EXPECT_EQ(code, "K7QM-2XRP-H4");
        EXPECT_EQ(broker, place);
    }
}

// Two players derive their keys apart, each from the typed code, so the same code must give the
// same topic, token and key on every run. H4 and H5 differ in the last sign alone, and that must
// be enough to change all three.
TEST(MatchCode, EachCodeGivesItsOwnTopicKeyAndToken) {
    CodeKeys a, b, a_again;
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", a));
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H5", b));
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", a_again));
    EXPECT_EQ(a.topic.size(), 32u);
    EXPECT_EQ(a.topic, a_again.topic);
    EXPECT_EQ(a.token, a_again.token);
    // The key is a plain array, so its bytes are compared with memcmp; == would compare addresses.
    EXPECT_EQ(std::memcmp(a.key, a_again.key, CODE_KEY_BYTES), 0);
    EXPECT_NE(a.topic, b.topic);
    EXPECT_NE(a.token, b.token);
    EXPECT_NE(std::memcmp(a.key, b.key, CODE_KEY_BYTES), 0);
    // The topic must not show the code it came from; the code's first group stands for the whole
    // here.
    EXPECT_EQ(a.topic.find("K7QM"), std::string::npos);
}

namespace {
// Sealed bytes as they may come, and what reading them must say.
struct SealedRow {
    // Printed when the row fails, as the bytes themselves would tell a reader nothing.
    const char* what;
    std::vector<uint8_t> bytes;
    // Shared by the meeting's and the watchers' tables, whose readers both answer with OpenResult.
    // The relay's reader has its own RelayOpen and so cannot use these rows.
    OpenResult result;
};
} // namespace

// A valid message of protocol 1, stamped at the moment of the call. Callers copy it and change one
// thing, so that a refusal can have one cause.
static OnlineMessage a_join() {
    OnlineMessage m;
    m.kind = OnlineKind::join;
    m.time_ms = now_ms();
    m.sender = 0x1122334455667788ull;
    m.protocol = 1;
    m.candidates = {Candidate{0x0a010002, 40000}, Candidate{0xac1f0102, 40001}};
    return m;
}

TEST(OnlineMessage, ASealedMessageReadsBackOnceAndOnlyWithItsKey) {
    CodeKeys keys, other;
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", keys));
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H5", other));
    const OnlineMessage m = a_join();
    const std::vector<uint8_t> sealed = seal_online(keys, m);
    // One record serves all the opens below, so their order matters. The open with the other key
    // comes first and must not note the nonce; otherwise the open with the right key would say
    // repeated instead of ok.
    SeenNonces seen;
    OnlineMessage out;
    EXPECT_EQ(open_online(other, sealed.data(), sealed.size(), now_ms(), seen, out),
              OpenResult::unsealable);
    ASSERT_EQ(open_online(keys, sealed.data(), sealed.size(), now_ms(), seen, out), OpenResult::ok);
    EXPECT_EQ(out.kind, OnlineKind::join);
    EXPECT_EQ(out.sender, m.sender);
    EXPECT_TRUE(out.candidates == m.candidates);
    EXPECT_EQ(open_online(keys, sealed.data(), sealed.size(), now_ms(), seen, out),
              OpenResult::repeated);
    // Sealed again, the same message is another: a fresh nonce.
    const std::vector<uint8_t> anew = seal_online(keys, m);
    EXPECT_NE(anew, sealed);
    // The record still holds the first nonce, and sender, time and places are unchanged. That this
    // opens shows a repeat is told by the nonce, not by the contents.
    EXPECT_EQ(open_online(keys, anew.data(), anew.size(), now_ms(), seen, out), OpenResult::ok);
}

TEST(OnlineMessage, ChangedStaleAndCutMessagesAreDropped) {
    CodeKeys keys;
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", keys));
    OnlineMessage old = a_join();
    // Twice FRESH_MS lies well outside the limit, so the time the test itself takes cannot tip the
    // result. The same margin is used ahead of now, because a clock that runs fast must be refused
    // too.
    old.time_ms -= 2 * FRESH_MS;
    OnlineMessage ahead = a_join();
    ahead.time_ms += 2 * FRESH_MS;
    std::vector<uint8_t> flipped = seal_online(keys, a_join());
    // One bit in the middle of the sealed bytes is enough: the seal covers the whole, so nothing
    // of the message may be read.
    flipped[flipped.size() / 2] ^= 1;
    std::vector<uint8_t> cut = seal_online(keys, a_join());
    cut.resize(cut.size() - 3);
    // The first two rows fail at the seal; the stale ones are sealed properly and fail by their
    // time alone. The empty row may hand over a null pointer with length 0, so the length must be
    // looked at before any byte.
    const SealedRow rows[] = {
        {"a byte changed", flipped, OpenResult::unsealable},
        {"cut short", cut, OpenResult::unsealable},
        {"two minutes old", seal_online(keys, old), OpenResult::stale},
        {"two minutes ahead", seal_online(keys, ahead), OpenResult::stale},
        {"empty", {}, OpenResult::unsealable},
        {"too long", std::vector<uint8_t>(MAX_SEALED_BYTES + 1, 'P'), OpenResult::unsealable},
    };
    for (const SealedRow& r : rows) {
        // A new record for each row, so that no result depends on the rows before it.
        SeenNonces seen;
        OnlineMessage out;
        EXPECT_EQ(open_online(keys, r.bytes.data(), r.bytes.size(), now_ms(), seen, out), r.result)
            << r.what;
    }
}

static Candidate v6_candidate(const char* text, uint16_t port) {
    Candidate c;
    c.v6 = true;
    // inet_pton answers 1 for a well-formed address and writes its 16 bytes in network order.
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_EQ(inet_pton(AF_INET6, text, c.ip6), 1);
    c.port = port;
    return c;
}

// The plain bytes inside a sealed meeting message.
static std::vector<uint8_t> plain_of(const CodeKeys& keys, const std::vector<uint8_t>& sealed) {
    static const uint8_t magic[4] = {'P', 'B', 'O', '1'};
    // Its own record of nonces, so looking inside a message here does not use it up for the test's
    // own reader, which would then say repeated.
    SeenNonces seen;
    std::vector<uint8_t> plain;
    EXPECT_EQ(open_bytes(keys, magic, sealed.data(), sealed.size(), MAX_SEALED_BYTES, seen, plain),
              OpenResult::ok);
    return plain;
}

// IPv6 places follow the IPv4 ones for a game that speaks the meeting's
// protocol 2: one of protocol 1 is told its IPv4 places alone, in exactly
// the bytes a game of before demands (and reads nothing after them), and a
// message whose IPv6 part does not add up is dropped.
TEST(OnlineMessage, IPv6PlacesFollowTheIPv4OnesForAGameThatKnowsThem) {
    CodeKeys keys;
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", keys));
    OnlineMessage now = a_join();
    now.protocol = MEETING_PROTOCOL;
    now.candidates.push_back(v6_candidate("fd00:1::2", 40002));
    now.candidates.push_back(v6_candidate("2001:db8::7", 40003));
    // The copy still lists both IPv6 places. Leaving them out is the sealer's work, decided by the
    // protocol, and not something its caller has to do.
    OnlineMessage before = now;
    before.protocol = 1;
    // 29 bytes come before the first place, with the protocol in the two at offsets 26 and 27. An
    // IPv4 place then takes 6 bytes (address 4, port 2) and an IPv6 place 18 (16 and 2), after one
    // byte that counts them: 29 + 12 + 1 + 36 = 78 bytes for this message, 41 for the one of
    // protocol 1.
    const size_t fixed = 1 + 8 + 8 + 8 + 1 + 2 + 1;
    SeenNonces seen;
    OnlineMessage out;
    const std::vector<uint8_t> sealed = seal_online(keys, now);
    ASSERT_EQ(open_online(keys, sealed.data(), sealed.size(), now_ms(), seen, out), OpenResult::ok);
    EXPECT_TRUE(out.candidates == now.candidates);
    EXPECT_EQ(plain_of(keys, sealed).size(), fixed + 2 * 6 + 1 + 2 * 18);
    const std::vector<uint8_t> old = seal_online(keys, before);
    ASSERT_EQ(open_online(keys, old.data(), old.size(), now_ms(), seen, out), OpenResult::ok);
    EXPECT_TRUE(out.candidates == a_join().candidates);
    EXPECT_EQ(plain_of(keys, old).size(), fixed + 2 * 6);
    // Protocol 2 with no IPv6 place: the layout of before, to the byte.
    OnlineMessage v4_only = a_join();
    v4_only.protocol = MEETING_PROTOCOL;
    // No count of 0 is written either. The reader refuses an IPv6 part that counts no places, as a
    // row below shows, so the sealer must leave the whole part out.
    EXPECT_EQ(plain_of(keys, seal_online(keys, v4_only)).size(), fixed + 2 * 6);

    const std::vector<uint8_t> good = plain_of(keys, sealed);
    const size_t count_at = fixed + 2 * 6;
    std::vector<uint8_t> too_many = good;
    // Count and length are raised together, so they agree and the limit on places is the one rule
    // broken. Raising the count alone would only repeat the case of a message cut short.
    too_many[count_at] = MAX_IPV6_CANDIDATES + 1;
    too_many.resize(count_at + 1 + (MAX_IPV6_CANDIDATES + 1) * 18);
    std::vector<uint8_t> short_place = good;
    short_place.pop_back();
    std::vector<uint8_t> none_counted = good;
    // Cut right after the count, which is then set to 0: the lengths add up, and the message is
    // still refused because an empty part has to be absent.
    none_counted.resize(count_at + 1);
    none_counted[count_at] = 0;
    std::vector<uint8_t> after_protocol_1 = good;
    // The protocol is two bytes, high byte first, so 0 and 1 make it 1 while the IPv6 part stays
    // behind the IPv4 places.
    after_protocol_1[26] = 0;
    after_protocol_1[27] = 1;
    std::vector<uint8_t> one_more_byte = good;
    one_more_byte.push_back(0);
    // The altered bodies are sealed again with the right key and mark. They therefore pass the
    // seal, and malformed, rather than unsealable, shows that the layout was judged.
    static const uint8_t magic[4] = {'P', 'B', 'O', '1'};
    const SealedRow rows[] = {
        {"more IPv6 places than there may be", seal_bytes(keys, magic, too_many),
         OpenResult::malformed},
        {"an IPv6 place cut short", seal_bytes(keys, magic, short_place), OpenResult::malformed},
        {"an IPv6 part of no places", seal_bytes(keys, magic, none_counted), OpenResult::malformed},
        {"an IPv6 part after protocol 1", seal_bytes(keys, magic, after_protocol_1),
         OpenResult::malformed},
        {"a byte after the IPv6 places", seal_bytes(keys, magic, one_more_byte),
         OpenResult::malformed},
    };
    for (const SealedRow& r : rows) {
        SeenNonces fresh;
        EXPECT_EQ(open_online(keys, r.bytes.data(), r.bytes.size(), now_ms(), fresh, out), r.result)
            << r.what;
    }

    // Places no other home can reach are left out of what is read: the
    // unspecified address, loopback, a link's own, multicast, IPv4 written
    // as IPv6, a port of 0.
    OnlineMessage odd = a_join();
    odd.protocol = MEETING_PROTOCOL;
    // These replace the IPv4 places of a_join too, so nothing is left once they are dropped. The
    // message is still ok: a useless place costs itself, not the message around it.
    odd.candidates = {v6_candidate("::", 40000), v6_candidate("::1", 40000),
                      v6_candidate("fe80::1", 40000), v6_candidate("ff02::1", 40000)};
    OnlineMessage more_odd = odd;
    // fd00::2 stands here twice, with port 0 and with 40004. The second is kept, so the first is
    // dropped for its port and not for its address.
    more_odd.candidates = {v6_candidate("::ffff:192.0.2.7", 40000), v6_candidate("fd00::2", 0),
                           v6_candidate("fd00::2", 40004)};
    const std::vector<uint8_t> odd_sealed = seal_online(keys, odd);
    ASSERT_EQ(open_online(keys, odd_sealed.data(), odd_sealed.size(), now_ms(), seen, out),
              OpenResult::ok);
    EXPECT_TRUE(out.candidates.empty());
    const std::vector<uint8_t> more_sealed = seal_online(keys, more_odd);
    ASSERT_EQ(open_online(keys, more_sealed.data(), more_sealed.size(), now_ms(), seen, out),
              OpenResult::ok);
    ASSERT_EQ(out.candidates.size(), 1u);
    // The brackets keep the port apart from an address that is itself full of colons.
    EXPECT_EQ(place_text(out.candidates[0]), "[fd00::2]:40004");
}

// The relay's own key and topics come from the code's key: another code
// gives others, none is the meeting's topic or tells the code, and its
// batches are not the meeting's messages (nor theirs its batches).
TEST(RelayMessage, ABatchReadsBackOnceOnlyWithItsKeyAndFromTheOtherSide) {
    CodeKeys keys, other_code;
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", keys));
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H5", other_code));
    RelayKeys relay, other;
    ASSERT_TRUE(derive_relay_keys(keys, relay));
    ASSERT_TRUE(derive_relay_keys(other_code, other));
    // Each direction has its own topic, so a player's own batches do not come back on the topic it
    // listens to.
    EXPECT_NE(relay.to_host, relay.to_joiner);
    EXPECT_NE(relay.to_host, other.to_host);
    for (const std::string& t : {relay.to_host, relay.to_joiner}) {
        EXPECT_EQ(t.find(keys.topic), std::string::npos);
        EXPECT_EQ(t.find("K7QM"), std::string::npos);
        EXPECT_LE(t.size(), 20u) << "a short topic: it goes with every message";
    }
    EXPECT_NE(std::memcmp(relay.key, keys.key, sizeof relay.key), 0);

    RelayBatch b;
    b.sender = 77;
    b.seq = 5;
    b.time_ms = now_ms();
    // Datagrams of 3, 1024 and 1 bytes: their borders and order must survive the batch, not just
    // the bytes run together.
    b.datagrams = {{1, 2, 3}, std::vector<uint8_t>(1024, 9), {4}};
    const std::vector<uint8_t> sealed = seal_relay(relay, b);
    // The window is shared by all the opens that follow. The two refused first, by key and by
    // sender, must not take number 5, or the proper open after them would say repeated.
    RelayWindow window;
    RelayBatch out;
    EXPECT_EQ(open_relay(other, sealed.data(), sealed.size(), 77, now_ms(), window, out),
              RelayOpen::unsealable);
    EXPECT_EQ(open_relay(relay, sealed.data(), sealed.size(), 78, now_ms(), window, out),
              RelayOpen::foreign)
        << "our own, or anyone else's with the code";
    ASSERT_EQ(open_relay(relay, sealed.data(), sealed.size(), 77, now_ms(), window, out),
              RelayOpen::ok);
    EXPECT_EQ(out.seq, 5u);
    EXPECT_TRUE(out.datagrams == b.datagrams);
    EXPECT_EQ(open_relay(relay, sealed.data(), sealed.size(), 77, now_ms(), window, out),
              RelayOpen::repeated);
    const std::vector<uint8_t> resealed = seal_relay(relay, b);
    EXPECT_NE(resealed, sealed) << "a fresh nonce";
    EXPECT_EQ(open_relay(relay, resealed.data(), resealed.size(), 77, now_ms(), window, out),
              RelayOpen::repeated)
        << "sealed anew, the same number is still a copy";

    SeenNonces seen;
    OnlineMessage m;
    EXPECT_EQ(open_online(keys, sealed.data(), sealed.size(), now_ms(), seen, m),
              OpenResult::unsealable);
    const std::vector<uint8_t> meeting = seal_online(keys, a_join());
    EXPECT_EQ(open_relay(relay, meeting.data(), meeting.size(), 77, now_ms(), window, out),
              RelayOpen::unsealable);

    RelayBatch old = b;
    // Number 6 is new to the window, so the age is the one thing wrong with this batch.
    old.seq = 6;
    old.time_ms -= 2 * FRESH_MS;
    const std::vector<uint8_t> stale = seal_relay(relay, old);
    EXPECT_EQ(open_relay(relay, stale.data(), stale.size(), 77, now_ms(), window, out),
              RelayOpen::stale);
    // This batch carries number 5, which the window has already taken. The answer must be
    // unsealable and not repeated: the number counts for nothing until the seal has been proved.
    std::vector<uint8_t> flipped = seal_relay(relay, b);
    flipped[flipped.size() / 2] ^= 1;
    EXPECT_EQ(open_relay(relay, flipped.data(), flipped.size(), 77, now_ms(), window, out),
              RelayOpen::unsealable);
}

// The window takes each number once, in any order within the last 64, and
// nothing older: a stranger who publishes every batch again, at any
// moment and however often, gets nothing through.
TEST(RelayMessage, TheWindowTakesEachNumberOnce) {
    struct Row {
        const char* name;
        std::vector<uint64_t> taken;
        uint64_t next;
        bool is_new;
    };
    // The window remembers the highest number and the 64 below it. After 66, number 2 is 64 behind
    // and can still be new; after 67 it is 65 behind and is refused, though it never came. Jumps
    // are the delicate part: going from 10 to 74 puts 10 exactly 64 behind, at the window's far
    // edge, where it must still be known as taken.
    const Row rows[] = {
        {"the first", {}, 1, true},
        {"the next", {1, 2, 3}, 4, true},
        {"the last again", {1, 2, 3}, 3, false},
        {"an earlier again", {1, 2, 3}, 2, false},
        {"a lost one, late", {1, 2, 4, 5}, 3, true},
        {"late by 64", {1, 66}, 2, true},
        {"late by 65: too old to tell", {1, 67}, 2, false},
        {"taken late, then again", {1, 3, 2}, 2, false},
        {"after a jump far ahead, the old highest", {10, 500}, 10, false},
        {"after a jump of exactly 64, the old highest", {10, 74}, 10, false},
        {"after a jump of 63, one below it", {9, 10, 73}, 9, false},
        {"after a jump of 63, a lost one", {9, 73}, 10, true},
    };
    for (const Row& r : rows) {
        RelayWindow w;
        for (uint64_t s : r.taken) {
            take_relay_seq(w, s);
        }
        // Asking and taking are separate steps: relay_seq_is_new answers about a number, and
        // take_relay_seq is what records it.
        EXPECT_EQ(relay_seq_is_new(w, r.next), r.is_new) << r.name;
    }
}

// A watch code's messages: the host's stream reads back whole, and a
// watcher's word, each only with the code's key and once; a stream is not
// an online message nor one the other way round; what is changed, stale,
// of no kind, a word with bytes after it, or longer than any match, is
// dropped.
TEST(WatchMessage, StreamsAndWatchersWordsReadBackOnceAndOnlyWithTheirKey) {
    CodeKeys keys, other;
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H4", keys));
    ASSERT_TRUE(derive_code_keys("K7QM-2XRP-H5", other));
    // The kind is left at its default; the message reads back as a stream below, so that default
    // must stay.
    WatchMessage stream;
    stream.time_ms = now_ms();
    stream.sender = 9;
    stream.stream = {'P', 'B', 'R', 'P', 0, 1, 2, 3, 250};
    const std::vector<uint8_t> sealed = seal_watch(keys, stream);
    SeenNonces seen;
    WatchMessage out;
    EXPECT_EQ(open_watch(other, sealed.data(), sealed.size(), now_ms(), seen, out),
              OpenResult::unsealable);
    OnlineMessage not_online;
    EXPECT_EQ(open_online(keys, sealed.data(), sealed.size(), now_ms(), seen, not_online),
              OpenResult::unsealable);
    ASSERT_EQ(open_watch(keys, sealed.data(), sealed.size(), now_ms(), seen, out), OpenResult::ok);
    EXPECT_EQ(out.kind, WatchKind::stream);
    EXPECT_EQ(out.sender, 9u);
    EXPECT_EQ(out.stream, stream.stream);
    EXPECT_EQ(open_watch(keys, sealed.data(), sealed.size(), now_ms(), seen, out),
              OpenResult::repeated);
    WatchMessage word;
    word.kind = WatchKind::watching;
    word.time_ms = now_ms();
    word.sender = 10;
    word.stream = {1, 2, 3}; // not written: a word carries nothing
    const std::vector<uint8_t> said = seal_watch(keys, word);
    ASSERT_EQ(open_watch(keys, said.data(), said.size(), now_ms(), seen, out), OpenResult::ok);
    EXPECT_EQ(out.kind, WatchKind::watching);
    // out still held the nine bytes of the stream opened before, so the reader must clear them and
    // not merely leave the field alone.
    EXPECT_TRUE(out.stream.empty());
    const std::vector<uint8_t> online = seal_online(keys, a_join());
    EXPECT_EQ(open_watch(keys, online.data(), online.size(), now_ms(), seen, out),
              OpenResult::unsealable);

    // Bodies sealed by hand: kind, time, sender, and what follows.
    auto body = [&](uint8_t kind, uint64_t time, size_t extra) {
        // Kind 1 is a stream and 2 a watcher's word; 0 and 3 are the nearest values with no
        // meaning. Kind, time and sender make 17 bytes, and the extra ones are the stream.
        std::vector<uint8_t> plain = {kind};
        put_be(plain, time, 8);
        put_be(plain, 1, 8);
        plain.resize(plain.size() + extra, 7);
        const uint8_t magic[4] = {'P', 'B', 'W', '1'};
        return seal_bytes(keys, magic, plain);
    };
    std::vector<uint8_t> flipped = sealed;
    flipped[flipped.size() - 1] ^= 1;
    // The limit is on the stream, not on the whole body: MAX_WATCH_BYTES after the 17 bytes is
    // fine and one more is malformed. With 200 more the sealed bytes are too long to be opened at
    // all, hence unsealable although the seal is right. A stream of no bytes is accepted.
    const SealedRow rows[] = {
        {"a byte changed", flipped, OpenResult::unsealable},
        {"no kind", body(0, now_ms(), 0), OpenResult::malformed},
        {"a kind to come", body(3, now_ms(), 0), OpenResult::malformed},
        {"a word with bytes", body(2, now_ms(), 1), OpenResult::malformed},
        {"a stream two minutes old", body(1, now_ms() - 2 * FRESH_MS, 10), OpenResult::stale},
        {"no body", body(1, now_ms(), 0), OpenResult::ok},
        {"the longest match", body(1, now_ms(), MAX_WATCH_BYTES), OpenResult::ok},
        {"longer than any", body(1, now_ms(), MAX_WATCH_BYTES + 1), OpenResult::malformed},
        {"far longer", body(1, now_ms(), MAX_WATCH_BYTES + 200), OpenResult::unsealable},
    };
    for (const SealedRow& r : rows) {
        SeenNonces fresh;
        EXPECT_EQ(open_watch(keys, r.bytes.data(), r.bytes.size(), now_ms(), fresh, out), r.result)
            << r.what;
    }
}

// A binding success answer with the given attributes (type, value).
static std::vector<uint8_t> stun_answer(const uint8_t id[12],
                                        const std::vector<std::vector<uint8_t>>& attributes) {
    // Attributes come with their own type, length and padding already in place, so a caller can
    // also build ones that lie.
    std::vector<uint8_t> body;
    for (const std::vector<uint8_t>& a : attributes) {
        body.insert(body.end(), a.begin(), a.end());
    }
    // The STUN header: type 0x0101, the length of the attributes without the header's own 20
    // bytes, then the fixed cookie 0x2112A442. All are high byte first, and the 12 bytes of the
    // request's id follow.
    std::vector<uint8_t> out = {0x01,
                                0x01,
                                static_cast<uint8_t>(body.size() >> 8),
                                static_cast<uint8_t>(body.size()),
                                0x21,
                                0x12,
                                0xA4,
                                0x42};
    out.insert(out.end(), id, id + 12);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(Stun, TheMappedAddressIsReadFromAnAnswerToOurRequest) {
    const uint8_t id[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t other_id[12] = {9};
    // 172.31.1.2:40000; XOR-MAPPED-ADDRESS holds it xored with the cookie.
    std::vector<uint8_t> x = {0x00, 0x20, 0x00, 0x08, 0x00, 0x01};
    // The port is xored with the cookie's upper half: 40000 is 0x9C40 and goes out as 0xBD52. The
    // address takes the whole cookie, so 0xAC1F0102 becomes 0x8D0DA540.
    const uint16_t port = 40000 ^ 0x2112;
    const uint32_t ip = 0xac1f0102 ^ 0x2112A442;
    x.insert(x.end(), {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port),
                       static_cast<uint8_t>(ip >> 24), static_cast<uint8_t>(ip >> 16),
                       static_cast<uint8_t>(ip >> 8), static_cast<uint8_t>(ip)});
    const std::vector<uint8_t> mapped = {0x00, 0x01, 0x00, 0x08, 0x00, 0x01,
                                         0x9c, 0x41, 10,   1,    0,    2};
    // Its length says 3, but attributes are padded to four bytes. A reader that skips 3 would
    // start the next attribute one byte early and miss the address.
    const std::vector<uint8_t> software = {0x80, 0x22, 0x00, 0x03, 'a', 'b', 'c', 0};
    uint32_t got_ip = 0;
    uint16_t got_port = 0;
    // The answer is built twice, once for its bytes and once for its size. The temporary vectors
    // live until the call has returned, so the pointer stays good.
    ASSERT_TRUE(read_stun_answer(stun_answer(id, {software, x}).data(),
                                 stun_answer(id, {software, x}).size(), id, got_ip, got_port));
    EXPECT_EQ(got_ip, 0xac1f0102u);
    EXPECT_EQ(got_port, 40000);
    // XOR-MAPPED-ADDRESS wins over MAPPED-ADDRESS, in either order.
    const std::vector<uint8_t> both = stun_answer(id, {x, mapped});
    ASSERT_TRUE(read_stun_answer(both.data(), both.size(), id, got_ip, got_port));
    EXPECT_EQ(got_ip, 0xac1f0102u);
    const std::vector<uint8_t> only_mapped = stun_answer(id, {mapped});
    ASSERT_TRUE(read_stun_answer(only_mapped.data(), only_mapped.size(), id, got_ip, got_port));
    EXPECT_EQ(got_ip, 0x0a010002u);
    EXPECT_EQ(got_port, 40001);
    // Not ours, not an answer, cut, or lying about its lengths.
    const std::vector<uint8_t> theirs = stun_answer(other_id, {x});
    EXPECT_FALSE(read_stun_answer(theirs.data(), theirs.size(), id, got_ip, got_port));
    std::vector<uint8_t> request = stun_answer(id, {x});
    request[1] = 0x01 - 1;
    EXPECT_FALSE(read_stun_answer(request.data(), request.size(), id, got_ip, got_port));
    std::vector<uint8_t> cut = stun_answer(id, {x});
    // The header still promises 12 bytes of attributes while 8 are left.
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(read_stun_answer(cut.data(), cut.size(), id, got_ip, got_port));
    std::vector<uint8_t> long_attribute = stun_answer(id, {x});
    // The header takes 20 bytes and the attribute's type two more, so byte 23 is the low half of
    // its length.
    long_attribute[23] = 0x40; // the attribute says 64 bytes
    EXPECT_FALSE(
        read_stun_answer(long_attribute.data(), long_attribute.size(), id, got_ip, got_port));
    const std::vector<uint8_t> none = stun_answer(id, {software});
    EXPECT_FALSE(read_stun_answer(none.data(), none.size(), id, got_ip, got_port));
    EXPECT_FALSE(looks_like_stun(reinterpret_cast<const uint8_t*>("PBPR"), 4));
}

// The STUN servers as a player writes them: one or more HOST[:PORT],
// comma-separated, in their order; anything else is refused whole.
TEST(Stun, AListOfServersIsReadInItsOrderOrNotAtAll) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> places; // HOST:PORT each; none when refused
    };
    // A server without a port gets STUN_PORT, and four servers are the most a list may hold. The
    // row of defaults spells DEFAULT_STUN out, so a change there has to be made here as well.
    const Row rows[] = {
        {"one, its port", "stun.l.google.com:19302", {"stun.l.google.com:19302"}},
        {"one, the usual port", "172.31.0.1", {"172.31.0.1:3478"}},
        {"the defaults", DEFAULT_STUN, {"stun.l.google.com:19302", "stun.cloudflare.com:3478"}},
        {"four", "a,b:1,c:2,d", {"a:3478", "b:1", "c:2", "d:3478"}},
        {"five: too many", "a,b,c,d,e", {}},
        {"an empty one among them", "a,,b", {}},
        {"a comma at the end", "a,", {}},
        {"nothing", "", {}},
        {"a space", "a, b", {}},
        {"a bad port", "a:99999,b", {}},
    };
    for (const Row& r : rows) {
        std::vector<ServerPlace> servers;
        const bool read = read_server_list(r.text, STUN_PORT, servers);
        // An empty list of places marks a refusal, which works because no accepted text gives zero
        // servers.
        EXPECT_EQ(read, !r.places.empty()) << r.name;
        std::vector<std::string> places;
        for (const ServerPlace& s : servers) {
            places.push_back(s.host + ":" + std::to_string(s.port));
        }
        // Compared after a refusal too: in "a,,b" the first server is good, yet nothing of it may
        // be left in the result.
        EXPECT_EQ(places, r.places) << r.name;
    }
}

TEST(HomeGameRecord, TheTxtRecordSaysTheProtocolAndTheStateAndNothingElse) {
    HomeGame g;
    read_home_game_txt(home_game_txt(true), g);
    EXPECT_EQ(g.protocol, 1);
    EXPECT_TRUE(g.playing);
    HomeGame odd;
    // Set beforehand, so the 0 below shows that an unusable protocol is overwritten and does not
    // leave the old number standing.
    odd.protocol = 9;
    // A number out of range, a state that merely begins like a known one, an unknown key and a key
    // without a value: none of them may be taken for something valid.
    read_home_game_txt({"protocol=12345", "state=playing!", "other=1", "protocol"}, odd);
    EXPECT_EQ(odd.protocol, 0);
    EXPECT_FALSE(odd.playing);
    // Names come from other machines, and an escape byte printed raw could steer the terminal.
    // Each byte that is not printable ASCII becomes one question mark, so the two-byte letter at
    // the end gives two.
    EXPECT_EQ(shown_game_name("pb\x1b[31m-b\xc5\x82"), "pb?[31m-b??");
    odd.name = "x";
    odd.address = "10.0.0.2";
    odd.port = 24250;
    // The protocol is still 0 from the record above, and that is what brings the closing note that
    // the game is of another version.
    EXPECT_EQ(home_game_line(odd), "x  10.0.0.2 port 24250  (inna wersja gry)");
}
