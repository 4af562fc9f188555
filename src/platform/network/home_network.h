#pragma once

// Services on the home network through the desktop's Avahi daemon (DNS-SD
// over multicast DNS): one announced while a program wants it seen, and
// the services of a type looked for. Avahi runs its own thread here; every
// call below is from the main thread and returns at once. What a service's
// TXT record says is its owner's business: here it is only entries.
#include <string>
#include <vector>

struct HomeAnnouncer;
struct HomeBrowser;

// A service found and resolved: its name as shown (shown_game_name), its
// IPv4 address as text, its port and its TXT record's entries (at most 16).
struct FoundService {
    std::string name;
    std::string address;
    int port = 0;
    std::vector<std::string> txt;
};

// Announces a service of `type` at `port` with these TXT entries, named
// for this machine; null with the reason in `why` when no Avahi daemon
// answers.
HomeAnnouncer* announce_service(const char* type, int port, const std::vector<std::string>& txt,
                                std::string& why);
// The name it is announced under (another, should a service on the
// network hold that name already); empty before the daemon has taken it.
std::string announced_name(HomeAnnouncer* announcer);
// New TXT entries, announced at once.
void set_announced_txt(HomeAnnouncer* announcer, const std::vector<std::string>& txt);
void stop_announcing(HomeAnnouncer* announcer);

// Starts looking for services of `type`; null with the reason in `why`
// when no Avahi daemon answers.
HomeBrowser* browse_services(const char* type, std::string& why);
// The services found and resolved so far, one a name; `changes` counts
// every service that came, changed or went, for a screen to see that it
// must be drawn again.
std::vector<FoundService> services_now(HomeBrowser* browser, unsigned* changes = nullptr);
// Whether the first look is over: the daemon has told what it knows and
// every service it told of is resolved (or failed to be).
bool home_browse_settled(HomeBrowser* browser);
void stop_browsing(HomeBrowser* browser);

// A name from the network as it is shown and typed: printable ASCII only
// (anything else a '?', so that no terminal control reaches the screen),
// at most 63 bytes as DNS-SD allows.
std::string shown_game_name(const char* name);
