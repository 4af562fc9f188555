/*
 * Makes match codes, reads them back as typed, and turns them into the secrets a match uses. A
 * code is drawn at random and grouped with hyphens; a mark for the broker's place may follow it.
 * Reading undoes the player's spacing and case, splits off the mark and restores the grouped form.
 * That form matters, because the keys are derived from the code's very characters.
 */
#include "match_code.h"

#include <sodium.h>

static const char ALPHABET[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ"; // 32 signs: 5 bits each
// Fixed for every game: the code itself is the secret, and each code
// names a match of its own.
static const unsigned char SALT[crypto_pwhash_SALTBYTES] = {'p', 'a', 'd', 'd', 'l', 'e', 'b', 'a',
                                                            'l', 'l', '-', 'c', 'o', 'd', 'e', '1'};

// sodium_init gives 1 when it had already run, so only a negative result is a failure. The static
// keeps the first answer.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

static std::string grouped(const std::string& plain) {
    return plain.substr(0, 4) + "-" + plain.substr(4, 4) + "-" + plain.substr(8);
}

std::string new_match_code() {
    if (!sodium_ready()) {
        return "";
    }
    std::string plain;
    for (int i = 0; i < CODE_CHARS; ++i) {
        plain += ALPHABET[randombytes_uniform(32)];
    }
    return grouped(plain);
}

// The mark counts from 1 and the first broker has none, so place 1 is written "-2" and place 8
// "-9".
std::string code_on_broker(const std::string& code, size_t place) {
    if (place == 0 || place > 8) {
        return code;
    }
    return code + "-" + static_cast<char>('1' + place);
}

bool read_match_code(const std::string& typed, std::string& code, size_t& broker) {
    std::string plain;
    for (char c : typed) {
        if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        bool known = false;
        for (const char* a = ALPHABET; *a; ++a) {
            known = known || *a == c;
        }
        // Tested before the sign is added, so one beyond CODE_CHARS gets in, the broker's mark,
        // and a second is refused.
        if (!known || plain.size() > CODE_CHARS) {
            return false;
        }
        plain += c;
    }
    if (plain.size() < CODE_CHARS) {
        return false;
    }
    broker = 0;
    if (plain.size() > CODE_CHARS) {
        const char mark = plain[CODE_CHARS];
        // Mark '3' gives place 2. Another sign of the alphabet still reads as a code, but on an
        // unknown broker.
        broker = mark >= '2' && mark <= '9' ? static_cast<size_t>(mark - '1') : CODE_UNKNOWN_BROKER;
    }
    code = grouped(plain.substr(0, CODE_CHARS));
    return true;
}

// Both sides must pass the same grouped code without its mark: one different character changes
// everything derived. The salt and the limits must agree between games too.
bool derive_code_keys(const std::string& code, CodeKeys& keys) {
    if (!sodium_ready()) {
        return false;
    }
    unsigned char out[64];
    if (crypto_pwhash(out, sizeof out, code.data(), code.size(), SALT,
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return false;
    }
    static const char HEX[] = "0123456789abcdef";
    keys.topic.clear();
    for (int i = 0; i < 16; ++i) {
        keys.topic += HEX[out[i] >> 4];
        keys.topic += HEX[out[i] & 15];
    }
    // The 64 bytes are shared out without overlap: 0 to 15 the topic, the key from 16, the token
    // from 48; the key must therefore not exceed 32 bytes.
    for (size_t i = 0; i < CODE_KEY_BYTES; ++i) {
        keys.key[i] = out[16 + i];
    }
    keys.token = static_cast<uint32_t>(out[48]) << 24 | static_cast<uint32_t>(out[49]) << 16 |
                 static_cast<uint32_t>(out[50]) << 8 | out[51];
    sodium_memzero(out, sizeof out);
    return true;
}
