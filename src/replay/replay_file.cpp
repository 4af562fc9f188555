// The replay file's bytes: written block by block as the match goes, read
// and checked whole before a tick of it is played.
#include "replay_file.h"
#include "translation.h"

#include <cstring>

// Turns the controls of a match into compact bytes and back into controls, tick by tick. Writing
// runs start_replay, add_replay_tick for each tick, then end_replay, which share one ReplayWriter
// and append to the caller's buffer. Reading runs parse_replay once over the whole buffer, then
// start_cursor, next_replay_tick and, after a tick, segment_ended. Only changes of the controls
// are stored, and each segment ends with a hash of the match state, so a player of the file can
// compare its own state there. Playing relies on the checks parse_replay made, so a cursor belongs
// on a replay it accepted.
static const char MAGIC[4] = {'P', 'B', 'R', 'P'};
static const uint8_t BLOCK_SEGMENT = 1; // a whole segment of REPLAY_SEGMENT_TICKS
static const uint8_t BLOCK_END = 2;
static const uint8_t BLOCK_SHORT_SEGMENT = 3; // the last one, its ticks counted first
static const int DELTA_ESCAPE = 15;           // in a change's 4 bits: a varint follows
static const size_t MAX_VERSION_TEXT = 64;
static const int MAX_IMAGE_SIDE = 4096; // as the media check allows
static const uint8_t MAX_LEVEL = 7;
static const int MAX_SCORE = 10;

// Works bit by bit, without a table; writer and reader share it, so changing it makes existing
// recordings fail their checksums.
uint32_t crc32_of(const uint8_t* data, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 minus the low bit is all ones when that bit is set and 0 otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// ---- writing ----

static void put_u8(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
}

// Lowest byte first, and only the given count of bytes: 0x1234 in 2 bytes gives 34 12. Higher bits
// are dropped silently, so the value has to fit.
static void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02. A value
// below 128 takes one byte, 0 included.
static void put_varint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

static void put_block(std::vector<uint8_t>& out, uint8_t type,
                      const std::vector<uint8_t>& payload) {
    // The buffer may already hold earlier blocks, so the checksum starts here and not at its
    // beginning.
    const size_t start = out.size();
    put_u8(out, type);
    put_varint(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    put_le(out, crc32_of(out.data() + start, out.size() - start), 4);
}

// These three bits go unchanged into the low end of a change byte; unpack must mirror them.
static uint8_t pack(const PlayerInput& in) {
    return static_cast<uint8_t>((in.up ? 4 : 0) | (in.down ? 2 : 0) | (in.serve ? 1 : 0));
}

static PlayerInput unpack(uint8_t c) {
    return PlayerInput{(c & 4) != 0, (c & 2) != 0, (c & 1) != 0};
}

void start_replay(ReplayWriter& writer, const ReplayHeader& header, std::vector<uint8_t>& out) {
    writer = ReplayWriter{};
    const size_t start = out.size();
    out.insert(out.end(), MAGIC, MAGIC + 4);
    // The format decides which fields follow. Classic stops after the sides; the arcade format
    // adds the rules byte and the reach. parse_header fills in classic rules when the format is
    // below 3.
    const bool classic = header.rules == Rules::classic;
    put_u8(out, classic ? REPLAY_CLASSIC_FORMAT : REPLAY_FORMAT);
    // Cut to the limit parse_header enforces, which also keeps the length within its single byte.
    const std::string version = header.game_version.substr(0, MAX_VERSION_TEXT);
    put_u8(out, static_cast<uint32_t>(version.size()));
    out.insert(out.end(), version.begin(), version.end());
    const RuleSizes& z = header.sizes;
    for (int v : {z.ball_w, z.ball_h, z.paddle1_w, z.paddle1_h, z.paddle2_w, z.paddle2_h}) {
        put_le(out, static_cast<uint32_t>(v), 2);
    }
    for (const ReplaySide& side : header.sides) {
        put_u8(out, static_cast<uint32_t>(side.kind));
        put_u8(out, side.level);
        put_le(out, side.seed, 8);
        put_le(out, side.learnt_misses, 2);
        put_le(out, side.learnt_flights, 2);
    }
    if (!classic) {
        put_u8(out, static_cast<uint32_t>(header.rules));
        for (const ReplaySide& side : header.sides) {
            const ReachLearnt r = checked_reach(side.learnt_reach);
            // With no reactions counted, the reaction is written as 0 whatever the field holds.
            put_le(out, static_cast<uint32_t>(r.reactions > 0 ? r.reaction_tenths : 0), 2);
            put_u8(out, static_cast<uint32_t>(r.reactions));
            for (int i = 0; i < REACH_SPEEDS; ++i) {
                put_le(out, static_cast<uint32_t>(r.reach_px[i]), 2);
                put_u8(out, static_cast<uint32_t>(r.flights[i]));
            }
        }
    }
    put_le(out, crc32_of(out.data() + start, out.size() - start), 4);
}

static void close_segment(ReplayWriter& writer, const MatchState& after,
                          std::vector<uint8_t>& out) {
    std::vector<uint8_t> payload;
    // A whole segment needs no tick count, as its block type implies 500; a short one has the
    // count in front of its changes.
    const bool whole = writer.segment_ticks == REPLAY_SEGMENT_TICKS;
    if (!whole) {
        put_varint(payload, static_cast<uint32_t>(writer.segment_ticks));
    }
    payload.insert(payload.end(), writer.events.begin(), writer.events.end());
    // The hash must come last: parse_segment finds it as the final 4 bytes and takes all between
    // as changes.
    put_le(payload, state_hash(after), 4);
    put_block(out, whole ? BLOCK_SEGMENT : BLOCK_SHORT_SEGMENT, payload);
    // The controls are not reset with the rest. A key held across the boundary makes no new
    // change, and the cursor carries its controls over in the same way.
    writer.events.clear();
    writer.segment_ticks = 0;
    writer.last_change_tick = 0;
}

void add_replay_tick(ReplayWriter& writer, const PlayerInput seen[2], const MatchState& after,
                     std::vector<uint8_t>& out) {
    for (int player = 0; player < 2; ++player) {
        const uint8_t c = pack(seen[player]);
        // Only a change makes a byte, so a tick with the same controls as the one before costs
        // nothing.
        if (c == writer.controls[player]) {
            continue;
        }
        const int delta = writer.segment_ticks - writer.last_change_tick;
        // Bit 3 is the player and bits 0 to 2 the controls. Player index 1 pressing up alone, 3
        // ticks after the last change, gives 0x3C.
        const uint8_t rest = static_cast<uint8_t>((player << 3) | c);
        if (delta < DELTA_ESCAPE) {
            put_u8(writer.events, static_cast<uint32_t>(delta << 4) | rest);
        } else {
            // A delta of 20 is stored as 15 in the high bits and a varint of 5; a delta of exactly
            // 15 needs a varint of 0.
            put_u8(writer.events, static_cast<uint32_t>(DELTA_ESCAPE << 4) | rest);
            put_varint(writer.events, static_cast<uint32_t>(delta - DELTA_ESCAPE));
        }
        // Shared by both players: when both change in one tick, the second change has a delta of
        // 0.
        writer.last_change_tick = writer.segment_ticks;
        writer.controls[player] = c;
    }
    // Counted after the changes are stored, so the first tick of a segment is tick 0 and the last
    // of a whole one is 499.
    ++writer.segment_ticks;
    ++writer.ticks;
    if (writer.segment_ticks == REPLAY_SEGMENT_TICKS) {
        close_segment(writer, after, out);
    }
}

void end_replay(ReplayWriter& writer, const MatchState& last, int winner,
                std::vector<uint8_t>& out) {
    // A match that ends exactly on a segment boundary has nothing left to close; a short segment
    // of 0 ticks would be refused on reading.
    if (writer.segment_ticks > 0) {
        close_segment(writer, last, out);
    }
    std::vector<uint8_t> payload;
    put_le(payload, writer.ticks, 4);
    put_u8(payload, static_cast<uint32_t>(winner));
    put_u8(payload, static_cast<uint32_t>(last.p1.score));
    put_u8(payload, static_cast<uint32_t>(last.p2.score));
    put_block(out, BLOCK_END, payload);
}

// ---- reading ----

// A cursor over bytes that never reads past its end.
struct Reader {
    const uint8_t* data;
    size_t at, end;
    // Once false it stays false and later reads fail too, so a caller can read several fields and
    // test it once.
    bool ok = true;

    // Compares what is left and does not add n to at, so a huge n cannot wrap around; this needs
    // at to be no greater than end.
    bool has(size_t n) const { return ok && end - at >= n; }
    uint64_t le(int bytes) {
        if (!has(static_cast<size_t>(bytes))) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= static_cast<uint64_t>(data[at + static_cast<size_t>(i)]) << (8 * i);
        }
        at += static_cast<size_t>(bytes);
        return v;
    }
    // The inverse of put_varint, at most five bytes. Input that runs out or is too large clears ok
    // and gives 0.
    uint32_t varint() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (!has(1)) {
                break;
            }
            const uint8_t b = data[at++];
            // The fifth byte has room for only bits 28 to 31. Its top bit is refused here as well,
            // so a sixth byte is not read.
            if (shift == 28 && (b & 0xf0) != 0) {
                break; // more than 32 bits
            }
            v |= static_cast<uint32_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                return v;
            }
        }
        ok = false;
        return 0;
    }
};

// A fuzzer finds its way past a checksum only by luck; built for fuzzing,
// the checksums are taken as they stand so that every other rule is tried.
static bool checksum_matches(uint64_t stored, const uint8_t* data, size_t size) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)stored;
    (void)data;
    (void)size;
    return true;
#else
    return stored == crc32_of(data, size);
#endif
}

// Returns false so that a check can set the reason and leave in one statement.
static bool fail(std::string& why, const std::string& what) {
    why = what;
    return false;
}

// The reader must stand at the start of at least 5 bytes, since the format is taken without a
// length check. It is passed by reference and is left at the first block.
static bool parse_header(Reader& r, ReplayHeader& h, std::string& why) {
    const size_t start = r.at;
    const uint8_t format = r.data[4];
    r.at += 5; // the magic and the format, looked at already
    const size_t length = static_cast<size_t>(r.le(1));
    if (!r.has(length) || length > MAX_VERSION_TEXT) {
        return fail(why, tr("nagłówek jest ucięty"));
    }
    h.game_version.assign(reinterpret_cast<const char*>(r.data + r.at), length);
    for (char c : h.game_version) {
        if (c < 0x20 || c > 0x7e) {
            return fail(why, tr("wersja gry w nagłówku nie jest tekstem"));
        }
    }
    r.at += length;
    int* sizes[] = {&h.sizes.ball_w,    &h.sizes.ball_h,    &h.sizes.paddle1_w,
                    &h.sizes.paddle1_h, &h.sizes.paddle2_w, &h.sizes.paddle2_h};
    for (int* v : sizes) {
        *v = static_cast<int>(r.le(2));
        // A field cut off reads as 0; testing ok first lets it be reported below as a cut header,
        // not as a bad size.
        if (r.ok && (*v < 1 || *v > MAX_IMAGE_SIDE)) {
            return fail(why, tr("rozmiar obrazka poza zakresem"));
        }
    }
    for (ReplaySide& side : h.sides) {
        const uint64_t kind = r.le(1);
        side.level = static_cast<uint8_t>(r.le(1));
        side.seed = r.le(8);
        // Format 1 lacks these two fields, and they keep their default of 0.
        if (format >= 2) {
            side.learnt_misses = static_cast<uint16_t>(r.le(2));
            side.learnt_flights = static_cast<uint16_t>(r.le(2));
        }
        // The kind stays a plain number until it is known to name one of the enumerators.
        if (r.ok && (kind > static_cast<uint64_t>(SideKind::remote) || side.level > MAX_LEVEL)) {
            return fail(why, tr("nieznany rodzaj gracza"));
        }
        if (r.ok && side.learnt_misses > side.learnt_flights) {
            return fail(why, tr("poziom auto zaczął od więcej pomyłek niż lotów"));
        }
        side.kind = static_cast<SideKind>(kind);
    }
    h.rules = Rules::classic;
    if (format >= 3) {
        const uint64_t rules = r.le(1);
        // Classic is refused too, since classic matches are written in format 2, which has no
        // rules byte.
        if (r.ok && rules != static_cast<uint64_t>(Rules::arcade)) {
            return fail(why, tr("nieznane reguły gry"));
        }
        h.rules = Rules::arcade;
    }
    if (format >= 4) {
        // What makes no sense is taken as not known: it only says what auto
        // started from, and the match plays the same without it.
        for (ReplaySide& side : h.sides) {
            ReachLearnt learnt;
            learnt.reaction_tenths = static_cast<int>(r.le(2));
            learnt.reactions = static_cast<int>(r.le(1));
            for (int i = 0; i < REACH_SPEEDS; ++i) {
                learnt.reach_px[i] = static_cast<int>(r.le(2));
                learnt.flights[i] = static_cast<int>(r.le(1));
            }
            side.learnt_reach = checked_reach(learnt);
        }
    }
    // Measured before the stored checksum is read, because that read moves the cursor.
    const size_t covered = r.at - start;
    const uint64_t crc = r.le(4);
    if (!r.ok) {
        return fail(why, tr("nagłówek jest ucięty"));
    }
    if (!checksum_matches(crc, r.data + start, covered)) {
        return fail(why, tr("suma kontrolna nagłówka się nie zgadza"));
    }
    return true;
}

// The changes of a segment: each within the segment's ticks, the escape's
// varint inside the changes.
static bool parse_changes(const uint8_t* data, size_t at, size_t end, int ticks) {
    Reader r{data, at, end};
    int tick = 0;
    while (r.ok && r.at < r.end) {
        // The low four bits need no check: both players and all eight combinations of controls are
        // valid.
        const uint8_t b = data[r.at++];
        int delta = b >> 4;
        if (delta == DELTA_ESCAPE) {
            const uint32_t more = r.varint();
            // Bounded before it is added, so neither the conversion to int nor the running sum can
            // overflow.
            if (!r.ok || more > static_cast<uint32_t>(REPLAY_SEGMENT_TICKS)) {
                return false;
            }
            delta += static_cast<int>(more);
        }
        tick += delta;
        // Ticks count from 0, so a segment of 10 takes changes at 0 to 9. One at 10 would not come
        // due while the segment plays.
        if (tick >= ticks) {
            return false;
        }
    }
    return r.ok;
}

static bool parse_segment(const Replay& replay, Reader r, bool whole, ReplaySegment& seg,
                          std::string& why) {
    const uint32_t ticks = whole ? REPLAY_SEGMENT_TICKS : r.varint();
    // A short segment claiming 500 ticks is refused, so each length has just one way to be
    // written.
    if (!r.ok || ticks < 1 || ticks > static_cast<uint32_t>(REPLAY_SEGMENT_TICKS) ||
        (!whole && ticks == REPLAY_SEGMENT_TICKS)) {
        return fail(why, tr("odcinek bez ticków albo ze zbyt wieloma"));
    }
    // Only the last segment may be short, so whatever segment follows a short one is refused.
    if (!replay.segments.empty() && replay.segments.back().ticks < REPLAY_SEGMENT_TICKS) {
        return fail(why, tr("odcinek po krótszym odcinku"));
    }
    // Checked first because the end of the changes is found by subtracting 4, which could
    // otherwise land before their start.
    if (r.end - r.at < 4) {
        return fail(why, tr("odcinek bez skrótu stanu"));
    }
    // The ticks of the segments before this one; parse_replay adds this segment's own after
    // storing it.
    seg.first_tick = replay.ticks;
    seg.ticks = static_cast<int>(ticks);
    seg.events_begin = r.at;
    seg.events_end = r.end - 4;
    r.at = seg.events_end;
    seg.hash = static_cast<uint32_t>(r.le(4));
    if (!parse_changes(r.data, seg.events_begin, seg.events_end, seg.ticks)) {
        return fail(why, tr("zmiana sterowania poza swoim odcinkiem"));
    }
    return true;
}

static bool parse_end(Replay& replay, Reader r, std::string& why) {
    const uint64_t ticks = r.le(4);
    replay.winner = static_cast<int>(r.le(1));
    replay.score1 = static_cast<int>(r.le(1));
    replay.score2 = static_cast<int>(r.le(1));
    // The length must match exactly: too few bytes clear ok, and extra ones leave the cursor short
    // of the end.
    if (!r.ok || r.at != r.end) {
        return fail(why, tr("blok końcowy ma złą długość"));
    }
    if (ticks != replay.ticks) {
        return fail(why, tr("blok końcowy liczy inne ticki niż odcinki"));
    }
    // A winner must have the full 10 points; a match left unfinished, winner 0, only needs both
    // scores within range.
    if (replay.winner > 2 || replay.score1 > MAX_SCORE || replay.score2 > MAX_SCORE ||
        (replay.winner == 1 && replay.score1 != MAX_SCORE) ||
        (replay.winner == 2 && replay.score2 != MAX_SCORE)) {
        return fail(why, tr("niemożliwy wynik w bloku końcowym"));
    }
    replay.finished = true;
    return true;
}

// Takes over the bytes, since segments store offsets into them. A file that stops after a whole
// block with no end block is accepted with finished false. On a problem, replay may hold what was
// read so far, and why is left alone for empty and not_a_replay.
ReplayProblem parse_replay(std::vector<uint8_t> bytes, Replay& replay, std::string& why) {
    replay = Replay{};
    replay.bytes = std::move(bytes);
    const std::vector<uint8_t>& b = replay.bytes;
    if (b.empty()) {
        return ReplayProblem::empty;
    }
    if (b.size() < 5 || std::memcmp(b.data(), MAGIC, 4) != 0) {
        return ReplayProblem::not_a_replay;
    }
    if (b[4] > REPLAY_FORMAT) {
        // Here why is only the format's number, not a sentence.
        why = std::to_string(b[4]);
        return ReplayProblem::later_format;
    }
    if (b[4] == 0 || b.size() > REPLAY_MAX_BYTES) {
        why = tr("nieznany format");
        return ReplayProblem::damaged;
    }
    Reader r{b.data(), 0, b.size()};
    if (!parse_header(r, replay.header, why)) {
        return ReplayProblem::damaged;
    }
    while (r.at < r.end) {
        if (replay.finished) {
            why = tr("bajty po bloku końcowym");
            return ReplayProblem::damaged;
        }
        const size_t start = r.at;
        const uint8_t type = static_cast<uint8_t>(r.le(1));
        const uint32_t length = r.varint();
        // The 4 is the checksum behind the payload, so one test covers both.
        if (!r.ok || !r.has(static_cast<size_t>(length) + 4)) {
            why = tr("ostatni blok jest ucięty");
            return ReplayProblem::damaged;
        }
        // Ends at this block's payload, so its parser cannot run into the checksum or the next
        // block. It keeps the same base, so its positions are offsets into replay.bytes.
        const Reader payload{b.data(), r.at, r.at + length};
        r.at += length;
        const size_t covered = r.at - start;
        if (!checksum_matches(r.le(4), b.data() + start, covered)) {
            why = tr("suma kontrolna bloku się nie zgadza");
            return ReplayProblem::damaged;
        }
        if (type == BLOCK_SEGMENT || type == BLOCK_SHORT_SEGMENT) {
            ReplaySegment seg{};
            if (!parse_segment(replay, payload, type == BLOCK_SEGMENT, seg, why)) {
                return ReplayProblem::damaged;
            }
            replay.segments.push_back(seg);
            replay.ticks += static_cast<uint32_t>(seg.ticks);
        } else if (type == BLOCK_END) {
            if (!parse_end(replay, payload, why)) {
                return ReplayProblem::damaged;
            }
        } else {
            why = tr("blok nieznanego rodzaju");
            return ReplayProblem::damaged;
        }
    }
    return ReplayProblem::none;
}

// ---- playing ----

void start_cursor(ReplayCursor& cursor, const Replay& replay) {
    cursor = ReplayCursor{};
    // The cursor only points at the replay, which must outlive it and stay unchanged while it
    // plays.
    cursor.replay = &replay;
    if (!replay.segments.empty()) {
        cursor.at = replay.segments[0].events_begin;
    }
}

// The changes were checked when the file was read: each lies inside its
// segment, at or after the one before.
bool next_replay_tick(ReplayCursor& c, PlayerInput out[2]) {
    const std::vector<ReplaySegment>& segments = c.replay->segments;
    // The step to the next segment waits for the next call, so that between calls segment_ended
    // can still see the finished segment and give its hash.
    if (c.segment < segments.size() && c.tick == segments[c.segment].ticks) {
        ++c.segment;
        c.tick = 0;
        c.last_change_tick = 0;
        c.pending = false;
        if (c.segment < segments.size()) {
            c.at = segments[c.segment].events_begin;
        }
    }
    if (c.segment >= segments.size()) {
        return false;
    }
    const ReplaySegment& seg = segments[c.segment];
    // Loops because several changes can fall on one tick, as when both players change together; it
    // stops at a change not yet due or when none are left.
    for (;;) {
        if (!c.pending && c.at < seg.events_end) {
            Reader r{c.replay->bytes.data(), c.at, seg.events_end};
            c.pending_change = static_cast<uint8_t>(r.le(1));
            int delta = c.pending_change >> 4;
            if (delta == DELTA_ESCAPE) {
                delta += static_cast<int>(r.varint());
            }
            c.at = r.at;
            // One change is read ahead and held. With a delta of 3 at a segment's start it is read
            // at tick 0 and applied in the fourth call.
            c.pending_tick = c.last_change_tick + delta;
            c.pending = true;
        }
        if (!c.pending || c.pending_tick != c.tick) {
            break;
        }
        c.controls[(c.pending_change >> 3) & 1] = c.pending_change & 7;
        c.last_change_tick = c.pending_tick;
        c.pending = false;
    }
    out[0] = unpack(c.controls[0]);
    out[1] = unpack(c.controls[1]);
    // Counted last, so that after a segment's final tick this equals its length, which
    // segment_ended and the next call look for.
    ++c.tick;
    return true;
}

// True only from a segment's last tick until the next call of next_replay_tick; otherwise hash is
// left as it was.
bool segment_ended(const ReplayCursor& c, uint32_t& hash) {
    const std::vector<ReplaySegment>& segments = c.replay->segments;
    if (c.segment < segments.size() && c.tick == segments[c.segment].ticks) {
        hash = segments[c.segment].hash;
        return true;
    }
    return false;
}
