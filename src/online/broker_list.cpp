// The brokers tried in their order; see broker_list.h.
#include "broker_list.h"

#include "match_code.h"
#include "online_game.h"
#include "translation.h"

#include <cstdio>

// MQTT_PORT goes along for the entries named without a port; the translated text is the complaint
// about a list that cannot be read.
bool read_brokers(const OnlineConfig& config, std::vector<ServerPlace>& brokers, std::string& why) {
    return read_server_list(config.broker, MQTT_PORT, brokers,
                            tr("--broker to HOST[:PORT] albo kilka po przecinku, nie %s"), why);
}

// Why one of several brokers failed, in a word or two of the line that
// names them all.
static std::string failure_words(BrokerFailure failed, int waited_ms) {
    // `waited_ms` matters only to the silent case, and must be the wait that open_broker was
    // really given: 2500 is told as 2.5 s.
    switch (failed) {
    case BrokerFailure::name:
        return tr("nieznana nazwa");
    case BrokerFailure::refused:
        return tr("odmówił połączenia");
    case BrokerFailure::certificate:
        return tr("certyfikat nie przeszedł sprawdzenia");
    case BrokerFailure::silent: {
        char words[128];
        std::snprintf(words, sizeof words, tr("nie odpowiedział w %.1f s"), waited_ms / 1000.0);
        return words;
    }
    // Both callers deal with a library failure themselves, so the closing line is a fallback for
    // these two values.
    case BrokerFailure::library:
    case BrokerFailure::none:
        break;
    }
    return tr("nie mogę uruchomić biblioteki mosquitto");
}

// The brokers are tried one after another, so the waits add up: with three silent ones, twice
// BROKER_TRY_MS and then BROKER_TIMEOUT_MS. `chosen` is written only on success, and is a place in
// the list itself, not in the order tried. An empty list skips the loop and ends in null.
BrokerLink* open_first_broker(const std::vector<ServerPlace>& brokers, size_t from,
                              const std::string& will_topic, size_t max_payload, size_t& chosen,
                              std::string& why) {
    std::string tried;
    std::string one_why;
    for (size_t i = 0; i < brokers.size(); ++i) {
        // Wraps round the list: from 1 with three brokers, the order is 1, 2, 0.
        const size_t place = (from + i) % brokers.size();
        // Last in the order tried, not in the list: with nobody left to turn to, it gets the
        // longer wait.
        const bool last = i + 1 == brokers.size();
        const int wait_ms = last ? BROKER_TIMEOUT_MS : BROKER_TRY_MS;
        BrokerFailure failed = BrokerFailure::none;
        BrokerLink* b = open_broker(brokers[place].host, brokers[place].port, will_topic, wait_ms,
                                    one_why, max_payload, BROKER_MAX_QUEUED, &failed);
        if (b) {
            chosen = place;
            return b;
        }
        // The library is the same for every broker, so trying the others would not help; its own
        // line goes out unchanged.
        if (failed == BrokerFailure::library) {
            why = one_why;
            return nullptr;
        }
        // Gathers "HOST:PORT (why)" entries parted by commas, for the line said when none has
        // answered.
        tried += (tried.empty() ? "" : ", ") + server_name(brokers[place]) + " (" +
                 failure_words(failed, wait_ms) + ")";
    }
    // One broker: its own line, as it says more.
    why = brokers.size() == 1 ? one_why
                              // TRANSLATORS: each broker tried, with why in brackets.
                              : fill(tr("nie mogę połączyć się z żadnym pośrednikiem MQTT: %s "
                                        "(--broker HOST[:PORT],... wybiera innych)"),
                                     tried.c_str());
    return nullptr;
}

// Places count from 0, so a list of two knows 0 and 1. `why` is written only when the answer is
// false.
bool code_broker_known(const std::vector<ServerPlace>& brokers, size_t place, std::string& why) {
    if (place < brokers.size()) {
        return true;
    }
    why = tr("ten kod jest na pośredniku MQTT, którego ta gra nie zna (--broker podaje listę "
             "pośredników gospodarza)");
    return false;
}

// True only when the code and the list can both be read and the place is still not in the list. A
// mistyped code or a bad list gives false with `why` untouched: this answers for the unknown
// broker alone.
bool code_broker_unknown(const OnlineConfig& config, const std::string& typed, std::string& why) {
    std::string code, unused;
    size_t place = 0;
    std::vector<ServerPlace> brokers;
    return read_match_code(typed, code, place) && read_brokers(config, brokers, unused) &&
           !code_broker_known(brokers, place, why);
}

// No other broker is tried, since the code's match is to be met on this one; hence the whole
// BROKER_TIMEOUT_MS. open_broker's own line in `why` stays for a library or certificate failure
// and is replaced for the others.
BrokerLink* open_code_broker(const ServerPlace& broker, size_t max_payload, std::string& why) {
    BrokerFailure failed = BrokerFailure::none;
    BrokerLink* b = open_broker(broker.host, broker.port, "", BROKER_TIMEOUT_MS, why, max_payload,
                                BROKER_MAX_QUEUED, &failed);
    // A certificate's own line says more than a word or two.
    if (!b && failed != BrokerFailure::library && failed != BrokerFailure::certificate) {
        // TRANSLATORS: the broker's HOST:PORT, then why ("odmówił", "milczy 5 s").
        why = fill(tr("nie mogę połączyć się z pośrednikiem MQTT %s, na którym jest ten kod (%s)"),
                   server_name(broker).c_str(), failure_words(failed, BROKER_TIMEOUT_MS).c_str());
    }
    return b;
}
