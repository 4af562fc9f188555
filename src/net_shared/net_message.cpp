// The network messages, written and read byte by byte.
#include "net_message.h"

#include "arcade.h"
#include "translation.h"

#include <algorithm>
#include <cstring>

static const uint8_t MAGIC[4] = {'P', 'B', 'N', 'P'};
// Twenty bytes: with the longest version text and the rules byte a greeting comes to 20 + 32 + 1 =
// 53, within NET_MAX_MESSAGE.
static const size_t HELLO_FIXED = 1 + 4 + 2 + 1 + 6 * 2; // without the version's text
// Twenty-three bytes, the last of them the count, which decode_inputs reads at INPUTS_FIXED - 1.
// With 64 inputs, two to a byte, a message is 23 + 32 = 55 bytes.
static const size_t INPUTS_FIXED = 1 + 4 + 4 + 1 + 4 + 4 + 4 + 1;
static const uint16_t MAX_IMAGE_SIDE = 4096;

uint8_t input_bits(const PlayerInput& in) {
    return static_cast<uint8_t>((in.up ? 1 : 0) | (in.down ? 2 : 0) | (in.serve ? 4 : 0));
}

PlayerInput input_of_bits(uint8_t bits) {
    return PlayerInput{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// The casts drop whatever lies above 16 bits; get16 and get32 must keep to the same order, low
// byte first.
static void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

static void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffffu);
    put16(out, v >> 16);
}

static uint32_t get16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

static uint32_t get32(const uint8_t* p) {
    return get16(p) | get16(p + 2) << 16;
}

static const uint8_t HELLO_FOLLOWS_HOST = 2; // a joiner's: the host's rules

std::vector<uint8_t> encode_hello(const NetHello& hello) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(NetKind::hello));
    out.insert(out.end(), MAGIC, MAGIC + 4);
    put16(out, hello.protocol);
    // A longer version is cut to 32 bytes, so that the length byte and the text agree and
    // decode_hello takes them.
    const size_t n = std::min(hello.game_version.size(), NET_MAX_VERSION);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), hello.game_version.begin(), hello.game_version.begin() + n);
    const int sizes[] = {hello.sizes.ball_w,    hello.sizes.ball_h,    hello.sizes.paddle1_w,
                         hello.sizes.paddle1_h, hello.sizes.paddle2_w, hello.sizes.paddle2_h};
    for (int v : sizes) {
        put16(out, static_cast<uint32_t>(v));
    }
    // Only the greeting's length tells whether this byte is there. Following the host is asked
    // first, because `rules` means nothing then.
    if (hello.follows_host) {
        out.push_back(HELLO_FOLLOWS_HOST);
    } else if (hello.rules != Rules::classic) {
        out.push_back(static_cast<uint8_t>(hello.rules));
    }
    return out;
}

// `count` is taken as it stands: it must be 1 to NET_MAX_INPUTS, the length of `bits`, and
// decode_inputs refuses a message of none.
std::vector<uint8_t> encode_inputs(const NetInputs& in) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(NetKind::inputs));
    put32(out, in.ticks_run);
    put32(out, in.holds_of_yours);
    // A negative lead travels as its two's complement byte: -3 goes out as 0xFD, and the int8_t
    // cast in decode_inputs makes it -3 again.
    out.push_back(static_cast<uint8_t>(in.ahead));
    put32(out, in.confirmed_tick);
    put32(out, in.confirmed_hash);
    put32(out, in.first);
    out.push_back(static_cast<uint8_t>(in.count));
    // Two inputs share a byte, the earlier in the low half: inputs 1, 4, 2 become 0x41, 0x02.
    // After an odd count the last high half stays zero, which the decoder insists on.
    for (int i = 0; i < in.count; i += 2) {
        const uint8_t low = in.bits[i] & 7;
        const uint8_t high = i + 1 < in.count ? (in.bits[i + 1] & 7) : 0;
        out.push_back(static_cast<uint8_t>(low | high << 4));
    }
    return out;
}

std::vector<uint8_t> encode_hold(bool held) {
    return {static_cast<uint8_t>(NetKind::hold), static_cast<uint8_t>(held ? 1 : 0)};
}

// Each check comes before the first write to `hello`, so a refused message leaves it as it was.
// The size is asked first, as the magic and the length byte may be read only once the fixed part
// is known to be there.
bool decode_hello(const uint8_t* data, size_t size, NetHello& hello) {
    if (size < HELLO_FIXED || data[0] != static_cast<uint8_t>(NetKind::hello) ||
        std::memcmp(data + 1, MAGIC, 4) != 0) {
        return false;
    }
    const size_t n = data[7];
    // The length must fit exactly, which keeps the reads below inside the message: a version of 5
    // characters allows 25 bytes, or 26 with the rules byte.
    if (n > NET_MAX_VERSION || (size != HELLO_FIXED + n && size != HELLO_FIXED + n + 1)) {
        return false;
    }
    // Zero stands for an absent byte. A zero actually sent is refused below, so a classic greeting
    // has one form only.
    const uint8_t rules_byte = size == HELLO_FIXED + n + 1 ? data[size - 1] : 0;
    if (size == HELLO_FIXED + n + 1 && rules_byte != static_cast<uint8_t>(Rules::arcade) &&
        rules_byte != HELLO_FOLLOWS_HOST) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (data[8 + i] < 0x20 || data[8 + i] > 0x7e) {
            return false; // a version is printable text, shown to the player
        }
    }
    const uint8_t* p = data + 8 + n;
    int sizes[6];
    for (int i = 0; i < 6; ++i) {
        const uint32_t v = get16(p + 2 * i);
        if (v == 0 || v > MAX_IMAGE_SIDE) {
            return false;
        }
        sizes[i] = static_cast<int>(v);
    }
    // The protocol is read but not judged here, so that hello_difference can name both numbers to
    // the player.
    hello.protocol = static_cast<uint16_t>(get16(data + 5));
    hello.game_version.assign(reinterpret_cast<const char*>(data + 8), n);
    hello.sizes = RuleSizes{sizes[0], sizes[1], sizes[2], sizes[3], sizes[4], sizes[5]};
    // A joiner that follows the host reads as classic here; its `follows_host` has to be asked
    // before `rules` is used.
    hello.rules =
        rules_byte == static_cast<uint8_t>(Rules::arcade) ? Rules::arcade : Rules::classic;
    hello.follows_host = rules_byte == HELLO_FOLLOWS_HOST;
    return true;
}

// Use `in` only after true: `bits` is filled while the inputs are still being checked, the other
// fields once all have passed.
bool decode_inputs(const uint8_t* data, size_t size, NetInputs& in) {
    if (size < INPUTS_FIXED || data[0] != static_cast<uint8_t>(NetKind::inputs)) {
        return false;
    }
    const int count = data[INPUTS_FIXED - 1];
    // The halves are rounded up to whole bytes: 3 inputs take (3 + 1) / 2 = 2, so the message must
    // be 25 bytes long.
    if (count < 1 || count > NET_MAX_INPUTS ||
        size != INPUTS_FIXED + static_cast<size_t>(count + 1) / 2) {
        return false;
    }
    const uint8_t* bits = data + INPUTS_FIXED;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = i % 2 == 0 ? bits[i / 2] & 0x0f : bits[i / 2] >> 4;
        if (b > 7) {
            return false;
        }
        in.bits[i] = b;
    }
    // An odd count leaves the last high half without an input, and the loop above never looks at
    // it.
    if (count % 2 == 1 && (bits[count / 2] >> 4) != 0) {
        return false;
    }
    in.ticks_run = get32(data + 1);
    in.holds_of_yours = get32(data + 5);
    in.ahead = static_cast<int8_t>(data[9]);
    in.confirmed_tick = get32(data + 10);
    in.confirmed_hash = get32(data + 14);
    in.first = get32(data + 18);
    in.count = count;
    return true;
}

bool decode_hold(const uint8_t* data, size_t size, bool& held) {
    if (size != 2 || data[0] != static_cast<uint8_t>(NetKind::hold) || data[1] > 1) {
        return false;
    }
    held = data[1] == 1;
    return true;
}

std::vector<uint8_t> encode_start() {
    return {static_cast<uint8_t>(NetKind::start)};
}

bool decode_start(const uint8_t* data, size_t size) {
    return size == 1 && data[0] == static_cast<uint8_t>(NetKind::start);
}

std::vector<uint8_t> encode_rematch(bool wanted) {
    return {static_cast<uint8_t>(NetKind::rematch), static_cast<uint8_t>(wanted ? 1 : 0)};
}

bool decode_rematch(const uint8_t* data, size_t size, bool& wanted) {
    if (size != 2 || data[0] != static_cast<uint8_t>(NetKind::rematch) || data[1] > 1) {
        return false;
    }
    wanted = data[1] == 1;
    return true;
}

// Runs the full decoders and throws their results away, so a known first byte with a bad body
// still gives 0. Each decoder wants its own first byte, so at most one can accept.
uint8_t message_kind(const uint8_t* data, size_t size) {
    NetHello hello;
    NetInputs inputs;
    bool held;
    if (decode_hello(data, size, hello) || decode_inputs(data, size, inputs) ||
        decode_hold(data, size, held) || decode_start(data, size) ||
        decode_rematch(data, size, held)) {
        return data[0];
    }
    return 0;
}

static std::string sizes_text(const RuleSizes& z) {
    // TRANSLATORS: the pictures' sizes in pixels, width x height.
    return fill(tr("pilka %dx%d, paletki %dx%d i %dx%d"), z.ball_w, z.ball_h, z.paddle1_w,
                z.paddle1_h, z.paddle2_w, z.paddle2_h);
}

// Names the first difference only, in the order protocol, version, rules, sizes. An empty answer
// is what lets two games play, so a new field that the rules depend on must be compared here too.
std::string hello_difference(const NetHello& mine, const NetHello& theirs) {
    if (mine.protocol != theirs.protocol) {
        // TRANSLATORS: this game's protocol number, then the other's.
        return fill(tr("Gry mowia innymi wersjami protokolu: ta %d, druga %d."),
                    static_cast<int>(mine.protocol), static_cast<int>(theirs.protocol));
    }
    if (mine.game_version != theirs.game_version) {
        // TRANSLATORS: this game's version, then the other's.
        return fill(tr("Inne wersje gry: ta %s, druga %s."), mine.game_version.c_str(),
                    theirs.game_version.c_str());
    }
    // One side following the host is enough to pass over this: its own `rules` is then not what it
    // will play by.
    if (mine.rules != theirs.rules && !mine.follows_host && !theirs.follows_host) {
        // TRANSLATORS: the rules' names ("klasyczne", "arkadowe"), here's first.
        return fill(tr("Inne reguły gry: tu %s, u drugiego gracza %s."), rules_name(mine.rules),
                    rules_name(theirs.rules));
    }
    // Compared even when the joiner follows the host, as following takes over the rules' choice
    // and not the picture sizes they read.
    if (!(mine.sizes == theirs.sizes)) {
        return fill(tr("Inne obrazki, inne reguły: tu %s; u drugiego gracza %s."),
                    sizes_text(mine.sizes).c_str(), sizes_text(theirs.sizes).c_str());
    }
    return "";
}
