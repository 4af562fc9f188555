// The TXT record of a game on the home network. A record comes from any
// machine on the network: every entry is read with its length in mind,
// and nothing in it is trusted beyond the two values a game writes.
#include "home_game_record.h"

#include "net_message.h"
#include "translation.h"

static const char* const PROTOCOL_KEY = "protocol=";
static const char* const STATE_KEY = "state=";

std::vector<std::string> home_game_txt(bool playing) {
    return {std::string(PROTOCOL_KEY) + std::to_string(NET_PROTOCOL),
            std::string(STATE_KEY) + (playing ? "playing" : "waiting")};
}

static bool starts_with(const std::string& s, const char* prefix, std::string& rest) {
    const std::string p(prefix);
    if (s.compare(0, p.size(), p) != 0) {
        return false;
    }
    rest = s.substr(p.size());
    return true;
}

void read_home_game_txt(const std::vector<std::string>& entries, HomeGame& game) {
    for (const std::string& entry : entries) {
        std::string value;
        if (starts_with(entry, PROTOCOL_KEY, value)) {
            // A small decimal number and nothing else.
            int n = 0;
            bool ok = !value.empty() && value.size() <= 4;
            for (char c : value) {
                ok = ok && c >= '0' && c <= '9';
                n = n * 10 + (c - '0');
            }
            game.protocol = ok ? n : 0;
        } else if (starts_with(entry, STATE_KEY, value)) {
            game.playing = value == "playing";
        }
    }
}

std::string home_game_line(const HomeGame& game) {
    // TRANSLATORS: a game on the home network: its name, its address and
    // its port; its state follows in brackets.
    std::string line = fill(tr("%s  %s port %d"), game.name.c_str(), game.address.c_str(),
                            static_cast<int>(game.port)) +
                       "  ";
    if (game.protocol != NET_PROTOCOL) {
        line += tr("(inna wersja gry)");
    } else {
        line += game.playing ? tr("(gra mecz)") : tr("(czeka na drugiego gracza)");
    }
    return line;
}
