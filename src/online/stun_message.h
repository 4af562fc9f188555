#pragma once

// STUN's binding request and the reading of its answer (RFC 5389): the
// one question a STUN server answers, "from where do you see me?".
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t STUN_COOKIE = 0x2112A442;

// A binding request with this 12-byte transaction id.
std::vector<uint8_t> stun_binding_request(const uint8_t id[12]);

// Whether a datagram looks like STUN at all (its cookie where STUN puts
// it), before it is read: everything else is the game's.
bool looks_like_stun(const uint8_t* data, size_t size);

// The mapped address (IPv4, host order) in a binding success answer to the
// request `id`; false for anything else.
bool read_stun_answer(const uint8_t* data, size_t size, const uint8_t id[12], uint32_t& ip,
                      uint16_t& port);
