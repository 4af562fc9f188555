// Read from any datagram that reaches the game's port: every length is
// checked against what is there before it is used.
#include "stun_message.h"

#include <algorithm>
#include <cstring>

// Builds a STUN binding request and finds the mapped address in its answer. read_stun_answer
// filters with looks_like_stun, matches the answer's type and transaction id, then walks the
// attributes one by one. Nothing is remembered here, so the caller must keep the id it gave
// stun_binding_request until the answer is read.
static const uint16_t BINDING_REQUEST = 0x0001;
static const uint16_t BINDING_SUCCESS = 0x0101;
static const uint16_t MAPPED_ADDRESS = 0x0001;
static const uint16_t XOR_MAPPED_ADDRESS = 0x0020;
static const size_t HEADER = 20;

static uint32_t be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

std::vector<uint8_t> stun_binding_request(const uint8_t id[12]) {
    // Made whole at once: GCC 12 warns of a bound it misreads in an insert
    // after a list's bytes.
    std::vector<uint8_t> out(20);
    const uint8_t head[8] = {BINDING_REQUEST >> 8,
                             BINDING_REQUEST & 0xff,
                             0,
                             0,
                             STUN_COOKIE >> 24,
                             (STUN_COOKIE >> 16) & 0xff,
                             (STUN_COOKIE >> 8) & 0xff,
                             STUN_COOKIE & 0xff};
    std::copy(head, head + 8, out.begin());
    std::copy(id, id + 12, out.begin() + 8);
    return out;
}

bool looks_like_stun(const uint8_t* data, size_t size) {
    return data && size >= HEADER && (data[0] & 0xc0) == 0 && be(data + 4, 4) == STUN_COOKIE;
}

bool read_stun_answer(const uint8_t* data, size_t size, const uint8_t id[12], uint32_t& ip,
                      uint16_t& port) {
    if (!looks_like_stun(data, size) || be(data, 2) != BINDING_SUCCESS ||
        std::memcmp(data + 8, id, 12) != 0) {
        return false;
    }
    const size_t length = be(data + 2, 2);
    // Attributes are padded to 4 bytes, so another length is damaged; bytes beyond the stated
    // length are ignored.
    if (length % 4 != 0 || HEADER + length > size) {
        return false;
    }
    bool found = false, xored = false;
    for (size_t at = HEADER; at + 4 <= HEADER + length;) {
        const uint32_t type = be(data + at, 2);
        const size_t len = be(data + at + 2, 2);
        const size_t value = at + 4;
        if (value + len > HEADER + length) {
            return false;
        }
        // Family 1 (IPv4): a reserved byte, the family, the port, the address.
        if ((type == XOR_MAPPED_ADDRESS || (type == MAPPED_ADDRESS && !xored)) && len == 8 &&
            data[value + 1] == 1) {
            const bool x = type == XOR_MAPPED_ADDRESS;
            // The XOR form hides the port under the cookie's upper half: 0x112B on the wire, XOR
            // 0x2112, is 0x3039, port 12345.
            port = static_cast<uint16_t>(be(data + value + 2, 2) ^ (x ? STUN_COOKIE >> 16 : 0));
            ip = be(data + value + 4, 4) ^ (x ? STUN_COOKIE : 0);
            found = true;
            // From here on a plain address is passed over, so the XOR one wins in whichever order
            // they come.
            xored = xored || x;
        }
        // Steps over the padding too: a value of 5 bytes takes up 8.
        at = value + (len + 3) / 4 * 4;
    }
    return found;
}
