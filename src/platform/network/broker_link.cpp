// libmosquitto's own thread runs the connection (mosquitto_loop_start);
// its callbacks fill the queue under the link's mutex, which every call
// from the main thread takes too.
#include "broker_link.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mosquitto.h>
#include <mutex>

static const size_t MAX_QUEUED = 64;
static const int KEEP_ALIVE_S = 10; // the broker notices a vanished game within 15 s

struct BrokerLink {
    mosquitto* m = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    bool connected = false;
    int refused = -1; // the broker's answer to connecting, when it refused
    int published_mid = -1;
    bool published = false;
    std::deque<std::vector<uint8_t>> queue;
    size_t max_payload = BROKER_MAX_PAYLOAD;
};

static bool library_ready() {
    static const bool ready = mosquitto_lib_init() == MOSQ_ERR_SUCCESS;
    return ready;
}

static void on_connect(mosquitto*, void* data, int rc) {
    BrokerLink* b = static_cast<BrokerLink*>(data);
    std::lock_guard<std::mutex> g(b->lock);
    b->connected = rc == 0;
    if (rc != 0) {
        b->refused = rc;
    }
    b->changed.notify_all();
}

static void on_disconnect(mosquitto*, void* data, int) {
    BrokerLink* b = static_cast<BrokerLink*>(data);
    std::lock_guard<std::mutex> g(b->lock);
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
    std::lock_guard<std::mutex> g(b->lock);
    if (b->queue.size() < MAX_QUEUED) {
        b->queue.emplace_back(p, p + message->payloadlen);
    }
}

bool read_host_port(const std::string& text, int default_port, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    host = text.substr(0, colon);
    port = default_port;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) {
            return false;
        }
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
            port = port * 10 + (c - '0');
        }
    }
    if (host.empty() || host.size() > 253 || port < 1 || port > 65535) {
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

BrokerLink* open_broker(const std::string& host, int port, const std::string& will_topic,
                        int timeout_ms, std::string& why, size_t max_payload) {
    const std::string where = host + ":" + std::to_string(port);
    if (!library_ready()) {
        why = "nie mogę uruchomić biblioteki mosquitto";
        return nullptr;
    }
    BrokerLink* b = new BrokerLink;
    b->max_payload = max_payload;
    b->m = mosquitto_new(nullptr, true, b);
    if (!b->m) {
        delete b;
        why = "nie mogę uruchomić biblioteki mosquitto";
        return nullptr;
    }
    mosquitto_connect_callback_set(b->m, on_connect);
    mosquitto_disconnect_callback_set(b->m, on_disconnect);
    mosquitto_publish_callback_set(b->m, on_publish);
    mosquitto_message_callback_set(b->m, on_message);
    if (!will_topic.empty()) {
        mosquitto_will_set(b->m, will_topic.c_str(), 0, nullptr, 1, true);
    }
    if (port == 8883) {
        mosquitto_tls_set(b->m, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
    }
    bool ok = mosquitto_connect_async(b->m, host.c_str(), port, KEEP_ALIVE_S) == MOSQ_ERR_SUCCESS &&
              mosquitto_loop_start(b->m) == MOSQ_ERR_SUCCESS;
    if (ok) {
        std::unique_lock<std::mutex> g(b->lock);
        ok = b->changed.wait_for(g, std::chrono::milliseconds(timeout_ms), [b] {
            return b->connected || b->refused >= 0;
        }) && b->connected;
    }
    if (!ok) {
        why = "nie mogę połączyć się z pośrednikiem MQTT " + where +
              " (--broker HOST[:PORT] wybiera innego)";
        mosquitto_disconnect(b->m);
        mosquitto_loop_stop(b->m, true);
        mosquitto_destroy(b->m);
        delete b;
        return nullptr;
    }
    return b;
}

bool broker_subscribe(BrokerLink* b, const std::string& topic) {
    return b && mosquitto_subscribe(b->m, nullptr, topic.c_str(), 1) == MOSQ_ERR_SUCCESS;
}

bool broker_publish(BrokerLink* b, const std::string& topic, const std::vector<uint8_t>& payload,
                    bool retain) {
    if (!b) {
        return false;
    }
    int mid = 0;
    std::lock_guard<std::mutex> g(b->lock);
    const bool ok = mosquitto_publish(b->m, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                      payload.data(), 1, retain) == MOSQ_ERR_SUCCESS;
    b->published_mid = mid;
    b->published = false;
    return ok;
}

bool broker_take(BrokerLink* b, std::vector<uint8_t>& payload) {
    if (!b) {
        return false;
    }
    std::lock_guard<std::mutex> g(b->lock);
    if (b->queue.empty()) {
        return false;
    }
    payload = std::move(b->queue.front());
    b->queue.pop_front();
    return true;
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
    if (!clear_topic.empty() && broker_connected(b)) {
        broker_publish(b, clear_topic, {}, true);
        std::unique_lock<std::mutex> g(b->lock);
        b->changed.wait_for(g, std::chrono::milliseconds(500), [b] { return b->published; });
    }
    mosquitto_disconnect(b->m);
    mosquitto_loop_stop(b->m, false);
    mosquitto_destroy(b->m);
    delete b;
}
