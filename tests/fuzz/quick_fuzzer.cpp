// Fuzzes what a game seeking a stranger reads from the public pool: seeks
// as they come (and bytes signed with the key they name, so that the
// reader behind the signature is reached too), notes as they come (and
// bytes boxed between two known keys), and what the readers let through
// fed to the pairing rule in any order, whose bounds and states must
// hold. The first byte chooses which.
#include "match_code.h"
#include "pairing.h"
#include "seek_message.h"

#include <cstdlib>
#include <cstring>
#include <sodium.h>

static const uint64_t NOW_MS = 1800000000000ull;

static SearchKeys fixed(uint8_t seed_byte) {
    SearchKeys k;
    uint8_t seed[crypto_sign_SEEDBYTES];
    std::memset(seed, seed_byte, sizeof seed);
    crypto_sign_seed_keypair(k.id.data(), k.secret.data(), seed);
    return k;
}

static void check_seek(const uint8_t* data, size_t size) {
    Seek s;
    if (read_seek(data, size, NOW_MS, s) == SeekRead::ok &&
        (s.level > LEVEL_TOP || s.range > ANY_LEVEL || s.rules > 1 || s.echoes.size() > ECHOES ||
         s.protocol != QUICK_PROTOCOL || s.time_ms + SEEK_FRESH_MS < NOW_MS ||
         s.time_ms > NOW_MS + SEEK_FRESH_MS)) {
        std::abort();
    }
}

static void check_note(const SearchKeys& to, const uint8_t* data, size_t size) {
    SeekNote n;
    if (read_note(to, data, size, NOW_MS, n) != NoteRead::ok) {
        return;
    }
    std::string code;
    size_t broker = 0;
    if (n.to != to.id || static_cast<int>(n.kind) < 1 || static_cast<int>(n.kind) > 4 ||
        ((n.kind == NoteKind::invite || n.kind == NoteKind::accept) &&
         (!read_match_code(n.code, code, broker) || code != n.code))) {
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = sodium_init() >= 0;
    if (!ready || size < 1) {
        return 0;
    }
    static const SearchKeys a = fixed(1), b = fixed(2);
    const uint8_t mode = data[0] % 5;
    ++data;
    --size;
    if (mode == 0) {
        check_seek(data, size);
    } else if (mode == 1) {
        // The bytes as a seek's fields, named by and signed with a's key.
        if (size > SEEK_MAX_BYTES) {
            return 0;
        }
        std::vector<uint8_t> m = {'P', 'B', 'Q', '1'};
        m.insert(m.end(), data, data + size);
        if (m.size() >= 54) {
            std::memcpy(m.data() + 22, a.id.data(), 32);
        }
        uint8_t sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, m.data(), m.size(), a.secret.data());
        m.insert(m.end(), sig, sig + sizeof sig);
        check_seek(m.data(), m.size());
    } else if (mode == 2) {
        check_note(b, data, size);
    } else if (mode == 3) {
        // The bytes as a note's plain text, boxed from a to b.
        if (size > NOTE_MAX_BYTES) {
            return 0;
        }
        uint8_t a_sk[crypto_box_SECRETKEYBYTES], b_pk[crypto_box_PUBLICKEYBYTES];
        if (crypto_sign_ed25519_sk_to_curve25519(a_sk, a.secret.data()) != 0 ||
            crypto_sign_ed25519_pk_to_curve25519(b_pk, b.id.data()) != 0) {
            return 0;
        }
        std::vector<uint8_t> m = {'P', 'B', 'Q', '2'};
        m.insert(m.end(), a.id.begin(), a.id.end());
        m.resize(m.size() + crypto_box_NONCEBYTES, 7);
        const size_t head = m.size();
        m.resize(head + crypto_box_MACBYTES + size);
        if (crypto_box_easy(m.data() + head, data, size, m.data() + 4 + 32, b_pk, a_sk) != 0) {
            return 0;
        }
        check_note(b, m.data(), m.size());
    } else {
        // Seeks and notes in any order, as the readers give them, to the
        // rule: each 8 bytes say who (one of 16 ids), what, its level and
        // range, and how much time passes.
        Pairing p;
        const SearchKeys me = fixed(3);
        start_pairing(p, me.id, 0, 500, NOW_MS);
        uint64_t now = NOW_MS;
        std::vector<PairingNote> out;
        for (size_t at = 0; at + 8 <= size; at += 8) {
            const uint8_t* d = data + at;
            SeekId id{};
            id.fill(static_cast<uint8_t>(d[0] & 15));
            id[0] = static_cast<uint8_t>(d[0]); // above or below ours
            now += d[7] * 100u;
            if (d[1] % 2 == 0) {
                Seek s;
                s.id = id;
                s.level = static_cast<uint16_t>((d[2] << 8 | d[3]) % (LEVEL_TOP + 1));
                s.range = static_cast<uint16_t>((d[4] << 8 | d[5]) % (ANY_LEVEL + 1));
                s.time_ms = now;
                if (d[6] & 1) {
                    s.echoes.push_back(id_prefix(me.id));
                }
                heard_seek(p, s, d[6] >> 4, now);
            } else {
                SeekNote n;
                n.kind = static_cast<NoteKind>(1 + d[2] % 4);
                n.from = id;
                n.to = d[3] & 1 ? me.id : id;
                n.code = d[4] & 1 ? "K7QM-2XRP-H4" : "ABCD-EFGH-JK";
                n.time_ms = now;
                heard_note(p, n, now, out);
            }
            pairing_step(
                p, now, [] { return std::string("K7QM-2XRP-H4"); }, out);
            if (d[5] == 0xFF) {
                meeting_failed(p);
            }
            if (p.pool.size() > POOL_MOST || p.failed.size() > FAILED_MOST ||
                (p.matched && p.inviting) || (p.matched && p.partner == me.id) ||
                (p.inviting && !(p.me < p.invited)) ||
                (p.matched && !p.hosts && !(p.partner < p.me)) || out.size() > 2 * (at / 8 + 1)) {
                std::abort();
            }
            (void)own_seek(p, now);
        }
    }
    return 0;
}
