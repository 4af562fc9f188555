#pragma once

// A client of an MQTT 3.1.1 broker (libmosquitto, on a thread of its
// own): connect, subscribe, publish, and a bounded queue of what arrived.
// The broker is anyone's: nothing here trusts what arrives, the caller's
// filter drops what is not its own before it is queued, and the queue
// drops what comes beyond its bounds. A connection the broker drops is
// made again, and every subscription with it (a clean session keeps none).
#include "host_port.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BrokerLink;

// Why a broker could not be had: the library, a name nobody knows, the
// connection refused (or reset before the broker answered), no answer in
// time, a certificate that did not pass.
enum class BrokerFailure { none, library, name, refused, silent, certificate };

// Connects within timeout_ms; null with the reason in `why` (and in
// `failed`, when given). A timeout_ms of 0 waits for nothing: the link
// connects on its own thread, as broker_connected tells (null only when
// it could not even start). With a
// `will_topic`, the broker clears that topic's retained message should
// this game vanish without a word. Port 8883 speaks TLS, checked against
// the system's certificates.
// A message larger than `max_payload` is dropped as it arrives, and one
// that finds `max_queued` waiting.
inline constexpr size_t BROKER_MAX_PAYLOAD = 1024;
inline constexpr size_t BROKER_MAX_QUEUED = 256;
BrokerLink* open_broker(const std::string& host, int port, const std::string& will_topic,
                        int timeout_ms, std::string& why, size_t max_payload = BROKER_MAX_PAYLOAD,
                        size_t max_queued = BROKER_MAX_QUEUED, BrokerFailure* failed = nullptr);
// Which messages are the caller's, as they arrive: called on the client's
// own thread for every message before it is queued (so it may keep state
// of its own, which nothing else touches). Set before subscribing.
using BrokerFilter =
    std::function<bool(const std::string& topic, const uint8_t* data, size_t size)>;
void broker_set_filter(BrokerLink* link, BrokerFilter filter);
// At QoS 1 (the broker acknowledges each), or 0 (nothing per message: a
// stream of many, where the next one carries what a lost one did).
bool broker_subscribe(BrokerLink* link, const std::string& topic, int qos = 1);
bool broker_publish(BrokerLink* link, const std::string& topic, const std::vector<uint8_t>& payload,
                    bool retain, int qos = 1);
// The next message that arrived (and its topic); false when none.
bool broker_take(BrokerLink* link, std::vector<uint8_t>& payload, std::string* topic = nullptr);
// Messages that passed the filter and found the queue full, so far.
uint64_t broker_dropped(BrokerLink* link);
// Whether it is connected now (false once the broker went away).
bool broker_connected(BrokerLink* link);
// With `clear_topic`, its retained message is cleared first (waited for
// briefly); then the link is gone.
void close_broker(BrokerLink* link, const std::string& clear_topic);
// The link gone without waiting for it (on a thread of its own): one that
// may be stuck on a way that is cut, which the caller must not wait on.
void close_broker_later(BrokerLink* link);
