// libmosquitto's own thread runs the connection (mosquitto_loop_start);
// its callbacks fill the queue under the link's mutex, which every call
// from the main thread takes too.
#include "broker_link.h"

#include "rest.h"
#include "translation.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mosquitto.h>
#include <mutex>
#include <thread>

// An MQTT broker waits one and a half keep-alives before it gives a silent client up: 10 s * 1.5 =
// 15 s.
static const int KEEP_ALIVE_S = 10; // the broker notices a vanished game within 15 s
// A connection the broker dropped is made again after 1 s, then 2 s at
// most: well within the 10 s a quiet match is held.
static const unsigned RECONNECT_DELAY_S = 1, RECONNECT_DELAY_MAX_S = 2;

struct BrokerLink {
    mosquitto* m = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool connected = false;
    int refused = -1; // the broker's answer to connecting, when it refused
    int published_mid = -1;
    bool published = false;
    bool certificate_refused = false; // TLS: the broker's certificate did not pass
    bool lost_unmet = false;          // the connection ended before the broker ever answered
    struct Message {
        std::string topic;
        std::vector<uint8_t> payload;
    };
    std::deque<Message> queue;
    std::vector<std::pair<std::string, int>> subscriptions; // topic and QoS, made again
    BrokerFilter filter;
    uint64_t dropped = 0; // the queue full
    size_t max_payload = BROKER_MAX_PAYLOAD;
    size_t max_queued = BROKER_MAX_QUEUED;
};

// The static is initialised once, so the library is too, and a failure the first time is the
// answer for the rest of the run.
static bool library_ready() {
    static const bool ready = mosquitto_lib_init() == MOSQ_ERR_SUCCESS;
    return ready;
}

static void on_connect(mosquitto* m, void* data, int rc) {
    BrokerLink* b = static_cast<BrokerLink*>(data);
    std::lock_guard<std::mutex> g(b->lock);
    b->connected = rc == 0;
    if (rc != 0) {
        b->refused = rc;
    }
    // This runs at each reconnection as well, where a clean session has lost its subscriptions. At
    // the first connection the list is still empty, because open_broker has not yet handed out the
    // link.
    for (const auto& [topic, qos] : b->subscriptions) {
        mosquitto_subscribe(m, nullptr, topic.c_str(), qos);
    }
    b->changed.notify_all();
}

// libmosquitto says why TLS failed only in its log: OpenSSL's "certificate
// verify failed" (a name other than the broker's, an expired certificate,
// one from an authority this machine does not trust).
static void on_log(mosquitto*, void* data, int level, const char* text) {
    // The match rests on OpenSSL's wording. Without it open_broker would wait out its whole
    // timeout and give the general reason instead of the one about the certificate.
    if (level != MOSQ_LOG_ERR || !text || !std::strstr(text, "certificate verify failed")) {
        return;
    }
    BrokerLink* b = static_cast<BrokerLink*>(data);
    std::lock_guard<std::mutex> g(b->lock);
    b->certificate_refused = true;
    b->changed.notify_all();
}

static void on_disconnect(mosquitto*, void* data, int) {
    BrokerLink* b = static_cast<BrokerLink*>(data);
    std::lock_guard<std::mutex> g(b->lock);
    // Before any answer: the broker's machine refused the connection (or
    // reset it), which libmosquitto tells only so.
    b->lost_unmet = b->lost_unmet || !b->connected;
    b->connected = false;
    b->changed.notify_all();
}

static void on_publish(mosquitto*, void* data, int mid) {
    BrokerLink* b = static_cast<BrokerLink*>(data);
    std::lock_guard<std::mutex> g(b->lock);
    if (mid == b->published_mid) {
        b->published = true;
        b->changed.notify_all();
    }
}

static void on_message(mosquitto*, void* data, const mosquitto_message* message) {
    BrokerLink* b = static_cast<BrokerLink*>(data);
    if (!message || message->payloadlen <= 0 ||
        static_cast<size_t>(message->payloadlen) > b->max_payload) {
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(message->payload);
    const std::string topic = message->topic ? message->topic : "";
    const size_t size = static_cast<size_t>(message->payloadlen);
    if (b->filter && !b->filter(topic, p, size)) {
        return;
    }
    std::lock_guard<std::mutex> g(b->lock);
    if (b->queue.size() < b->max_queued) {
        b->queue.push_back(BrokerLink::Message{topic, std::vector<uint8_t>(p, p + size)});
    } else {
        ++b->dropped;
    }
    // The main thread may be resting until the next tick: a relayed
    // datagram or a watcher's stream is taken now, not a tick later.
    wake_for_outside_news();
}

// Its thread stopped and the link gone.
static void destroy(BrokerLink* b) {
    mosquitto_disconnect(b->m);
    mosquitto_loop_stop(b->m, true);
    mosquitto_destroy(b->m);
    delete b;
}

BrokerLink* open_broker(const std::string& host, int port, const std::string& will_topic,
                        int timeout_ms, std::string& why, size_t max_payload, size_t max_queued,
                        BrokerFailure* failed) {
    BrokerFailure failure = BrokerFailure::none;
    if (!failed) {
        failed = &failure;
    }
    *failed = BrokerFailure::none;
    const std::string where = host + ":" + std::to_string(port);
    if (!library_ready()) {
        why = tr("nie mogę uruchomić biblioteki mosquitto");
        *failed = BrokerFailure::library;
        return nullptr;
    }
    BrokerLink* b = new BrokerLink;
    b->max_payload = max_payload;
    b->max_queued = max_queued;
    b->m = mosquitto_new(nullptr, true, b);
    if (!b->m) {
        delete b;
        why = tr("nie mogę uruchomić biblioteki mosquitto");
        *failed = BrokerFailure::library;
        return nullptr;
    }
    mosquitto_connect_callback_set(b->m, on_connect);
    mosquitto_disconnect_callback_set(b->m, on_disconnect);
    mosquitto_publish_callback_set(b->m, on_publish);
    mosquitto_message_callback_set(b->m, on_message);
    mosquitto_log_callback_set(b->m, on_log);
    mosquitto_reconnect_delay_set(b->m, RECONNECT_DELAY_S, RECONNECT_DELAY_MAX_S, false);
    // Each message on its way at once: a relayed match is a stream of small ones.
    mosquitto_int_option(b->m, MOSQ_OPT_TCP_NODELAY, 1);
    if (!will_topic.empty()) {
        mosquitto_will_set(b->m, will_topic.c_str(), 0, nullptr, 1, true);
    }
    if (port == 8883) {
        mosquitto_tls_set(b->m, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    }
    // The name is looked up within the call; a machine of our own (or one
    // that answers at once) may refuse within it too.
    const int started = mosquitto_connect_async(b->m, host.c_str(), port, KEEP_ALIVE_S);
    bool ok = started == MOSQ_ERR_SUCCESS && mosquitto_loop_start(b->m) == MOSQ_ERR_SUCCESS;
    if (ok && timeout_ms > 0) {
        std::unique_lock<std::mutex> g(b->lock);
        ok = b->changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [b] {
            return b->connected || b->refused >= 0 || b->certificate_refused || b->lost_unmet;
        }) && b->connected;
    }
    if (!ok) {
        {
            std::lock_guard<std::mutex> g(b->lock);
            *failed = b->certificate_refused    ? BrokerFailure::certificate
                      : started == MOSQ_ERR_EAI ? BrokerFailure::name
                      : started != MOSQ_ERR_SUCCESS || b->lost_unmet || b->refused >= 0
                          ? BrokerFailure::refused
                          : BrokerFailure::silent;
        }
        why = *failed == BrokerFailure::certificate
                  // TRANSLATORS: the broker's HOST:PORT.
                  ? fill(tr("certyfikat pośrednika MQTT %s nie przeszedł sprawdzenia (wystawiony "
                            "na inną nazwę, wygasły albo od wystawcy, któremu ten komputer nie "
                            "ufa): nie łączę się"),
                         where.c_str())
                  : fill(tr("nie mogę połączyć się z pośrednikiem MQTT %s (--broker HOST[:PORT] "
                            "wybiera innego)"),
                         where.c_str());
        destroy(b);
        return nullptr;
    }
    return b;
}

void broker_set_filter(BrokerLink* b, BrokerFilter filter) {
    if (b) {
        b->filter = std::move(filter);
    }
}

bool broker_subscribe(BrokerLink* b, const std::string& topic, int qos) {
    if (!b) {
        return false;
    }
    std::lock_guard<std::mutex> g(b->lock);
    // Noted before it is asked for, so a subscription that fails for want of a connection is still
    // made by on_connect at the next one.
    b->subscriptions.emplace_back(topic, qos);
    return mosquitto_subscribe(b->m, nullptr, topic.c_str(), qos) == MOSQ_ERR_SUCCESS;
}

bool broker_publish(BrokerLink* b, const std::string& topic, const std::vector<uint8_t>& payload,
                    bool retain, int qos) {
    if (!b) {
        return false;
    }
    if (qos == 0) {
        // Nothing waits on it; and libmosquitto may tell of it from inside
        // this very call, so no lock is held.
        return mosquitto_publish(b->m, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 0, retain) == MOSQ_ERR_SUCCESS;
    }
    int mid = 0;
    // Held across the call so that on_publish, on the other thread, can't look at published_mid
    // before the new id is stored.
    std::lock_guard<std::mutex> g(b->lock);
    const bool ok = mosquitto_publish(b->m, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                      payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
    b->published_mid = mid;
    b->published = false;
    return ok;
}

bool broker_take(BrokerLink* b, std::vector<uint8_t>& payload, std::string* topic) {
    if (!b) {
        return false;
    }
    std::lock_guard<std::mutex> g(b->lock);
    if (b->queue.empty()) {
        return false;
    }
    payload = std::move(b->queue.front().payload);
    if (topic) {
        *topic = std::move(b->queue.front().topic);
    }
    b->queue.pop_front();
    return true;
}

uint64_t broker_dropped(BrokerLink* b) {
    if (!b) {
        return 0;
    }
    std::lock_guard<std::mutex> g(b->lock);
    return b->dropped;
}

bool broker_connected(BrokerLink* b) {
    if (!b) {
        return false;
    }
    std::lock_guard<std::mutex> g(b->lock);
    return b->connected;
}

void close_broker(BrokerLink* b, const std::string& clear_topic) {
    if (!b) {
        return;
    }
    // Without a connection the acknowledgement could not come, and the wait would be spent for
    // nothing.
    if (!clear_topic.empty() && broker_connected(b)) {
        broker_publish(b, clear_topic, {}, true);
        std::unique_lock<std::mutex> g(b->lock);
        // The flag is tested before sleeping, so an acknowledgement that came already is not
        // missed. After 500 ms closing goes on regardless.
        b->changed.wait_for(g, std::chrono::milliseconds(500), [b] { return b->published; });
    }
    // After a proper disconnect the broker discards the will, so the retained message had to be
    // cleared by the publish above.
    mosquitto_disconnect(b->m);
    mosquitto_loop_stop(b->m, false);
    mosquitto_destroy(b->m);
    delete b;
}

void close_broker_later(BrokerLink* b) {
    if (b) {
        std::thread([b] { close_broker(b, ""); }).detach();
    }
}
