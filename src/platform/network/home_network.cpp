// Announcing and finding services through the Avahi daemon. The client runs on
// Avahi's threaded poll: its callbacks run on that thread with the poll's
// lock held, and every call from the main thread takes the same lock, so
// the records below are only ever touched under it.
#include "home_network.h"
#include "translation.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

// A flood of records on the network costs at most this many entries.
static const size_t MAX_FOUND = 64;
static const size_t MAX_TXT_ENTRIES = 16;

// `group` is null until the client first runs, and `name` is empty until add_service chooses one.
// After that both are kept through renames and resets.
struct HomeAnnouncer {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::string type;
    std::string name;
    int port = 0;
    std::vector<std::string> txt;
    // True once the daemon has accepted the commit, false again after a reset. add_service does
    // nothing while it is set.
    bool added = false;
};

// One record for each pair of interface and network name, so a game reached over both cable and
// wireless has two, each with its own resolver. services_now merges them.
struct Found {
    AvahiServiceResolver* resolver = nullptr; // kept: it tells of TXT changes
    AvahiIfIndex interface = AVAHI_IF_UNSPEC;
    std::string raw_name; // the instance's name as the network has it
    FoundService service;
    bool resolved = false;
};

struct HomeBrowser {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    std::string type;
    std::vector<Found> found;
    // Also set when browsing fails, so that a caller waiting for home_browse_settled is not kept
    // waiting for an answer that won't come.
    bool all_for_now = false;
    unsigned changes = 0;
};

static std::string avahi_why(int error) {
    if (error == AVAHI_ERR_NO_DAEMON) {
        return tr("nie działa demon Avahi");
    }
    return std::string("Avahi: ") + avahi_strerror(error);
}

// The list belongs to the caller, who frees it with avahi_string_list_free; the strings are copied
// into it.
static AvahiStringList* txt_of(const std::vector<std::string>& entries) {
    AvahiStringList* list = nullptr;
    for (const std::string& entry : entries) {
        list = avahi_string_list_add(list, entry.c_str());
    }
    return list;
}

// Declared ahead because the two call each other: add_service registers group_changed, which adds
// the service again under a new name.
static void add_service(HomeAnnouncer* a, AvahiClient* client);

static void group_changed(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
    HomeAnnouncer* a = static_cast<HomeAnnouncer*>(data);
    // This clash is found on the network, after the commit. One the daemon knows of at once is
    // returned to add_service instead.
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another service holds the name: the next one ("name #2").
        char* other = avahi_alternative_service_name(a->name.c_str());
        a->name = other ? other : a->name + "-2";
        avahi_free(other);
        // The reset empties the group but keeps it usable, and `added` must be cleared or
        // add_service's loop would not run.
        avahi_entry_group_reset(group);
        a->added = false;
        add_service(a, avahi_entry_group_get_client(group));
    }
}

static void add_service(HomeAnnouncer* a, AvahiClient* client) {
    if (!a->group) {
        a->group = avahi_entry_group_new(client, group_changed, a);
        if (!a->group) {
            return;
        }
    }
    // Chosen only once: a service that had to become "game #2" keeps that name when it is added
    // again.
    if (a->name.empty()) {
        const char* host = avahi_client_get_host_name(client);
        a->name = host && *host ? shown_game_name(host) : "paddleball";
    }
    // Each local clash moves on to the next name, ten at most. Any other error ends the loop with
    // `added` false, until the client's next running state tries again.
    for (int tries = 0; tries < 10 && !a->added; ++tries) {
        AvahiStringList* txt = txt_of(a->txt);
        const int r = avahi_entry_group_add_service_strlst(
            a->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0),
            a->name.c_str(), a->type.c_str(), nullptr, nullptr, static_cast<uint16_t>(a->port),
            txt);
        avahi_string_list_free(txt);
        if (r == AVAHI_ERR_COLLISION) {
            char* other = avahi_alternative_service_name(a->name.c_str());
            a->name = other ? other : a->name + "-2";
            avahi_free(other);
            continue;
        }
        // Nothing is published before the commit. Its success means the daemon took the entries,
        // while a clash on the network can still reach group_changed later.
        a->added = r == 0 && avahi_entry_group_commit(a->group) == 0;
        break;
    }
}

static void announcer_client_changed(AvahiClient* client, AvahiClientState state, void* data) {
    HomeAnnouncer* a = static_cast<HomeAnnouncer*>(data);
    // This state can come while avahi_client_new is still running and a->client is null, so the
    // client is passed on from the callback's argument.
    if (state == AVAHI_CLIENT_S_RUNNING) {
        add_service(a, client);
    } else if ((state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) &&
               a->group) {
        // The host's own name changes: the service is added again once
        // the daemon runs under the new one.
        avahi_entry_group_reset(a->group);
        a->added = false;
    }
}

HomeAnnouncer* announce_service(const char* type, int port, const std::vector<std::string>& txt,
                                std::string& why) {
    HomeAnnouncer* a = new HomeAnnouncer;
    a->type = type;
    a->port = port;
    a->txt = txt;
    a->poll = avahi_threaded_poll_new();
    int error = 0;
    if (a->poll) {
        a->client =
            avahi_client_new(avahi_threaded_poll_get(a->poll), static_cast<AvahiClientFlags>(0),
                             announcer_client_changed, a, &error);
    }
    // The thread starts last, so the client is made with no other thread about and needs no lock.
    // On failure the client is freed before the poll it hangs on.
    if (!a->client || avahi_threaded_poll_start(a->poll) != 0) {
        why = a->client ? tr("Avahi nie ruszył") : avahi_why(error);
        if (a->client) {
            avahi_client_free(a->client);
        }
        if (a->poll) {
            avahi_threaded_poll_free(a->poll);
        }
        delete a;
        return nullptr;
    }
    return a;
}

std::string announced_name(HomeAnnouncer* a) {
    if (!a) {
        return "";
    }
    avahi_threaded_poll_lock(a->poll);
    // Empty while a new name is being settled, so a caller never shows one that was not accepted.
    const std::string name = a->added ? a->name : "";
    avahi_threaded_poll_unlock(a->poll);
    return name;
}

void set_announced_txt(HomeAnnouncer* a, const std::vector<std::string>& txt) {
    if (!a) {
        return;
    }
    avahi_threaded_poll_lock(a->poll);
    if (a->txt != txt) {
        a->txt = txt;
        // Before the service is added the stored entries are enough, since add_service reads them.
        // Afterwards the record is updated in place, without withdrawing the service.
        if (a->added) {
            AvahiStringList* list = txt_of(txt);
            avahi_entry_group_update_service_txt_strlst(
                a->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0),
                a->name.c_str(), a->type.c_str(), nullptr, list);
            avahi_string_list_free(list);
        }
    }
    avahi_threaded_poll_unlock(a->poll);
}

void stop_announcing(HomeAnnouncer* a) {
    if (!a) {
        return;
    }
    // Stopping waits for the thread to end, so it must not be called with the lock held; after it
    // no callback can run and the rest needs no lock.
    avahi_threaded_poll_stop(a->poll);
    avahi_client_free(a->client); // withdraws the service, with its group
    avahi_threaded_poll_free(a->poll);
    delete a;
}

// The pointer leads into the vector and holds only until a record is added or erased.
static Found* found_by_resolver(HomeBrowser* b, AvahiServiceResolver* r) {
    for (Found& f : b->found) {
        if (f.resolver == r) {
            return &f;
        }
    }
    return nullptr;
}

static void resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                     const char*, const char*, const char*, const char*,
                     const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                     AvahiLookupResultFlags, void* data) {
    HomeBrowser* b = static_cast<HomeBrowser*>(data);
    Found* f = found_by_resolver(b, r);
    if (!f) {
        return;
    }
    // Counted before the outcome is known: a first answer, a changed TXT record and a failure each
    // may alter what a screen shows.
    ++b->changes;
    if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
        // Not to be resolved now: left out, as if it had gone.
        avahi_service_resolver_free(r);
        // The pointer's distance from the start is the record's index: the third record gives 2.
        // The resolver is freed first, as the record holds it.
        b->found.erase(b->found.begin() + (f - b->found.data()));
        return;
    }
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    f->service.address = text;
    f->service.port = port;
    f->service.txt.clear();
    for (AvahiStringList* item = txt; item && f->service.txt.size() < MAX_TXT_ENTRIES;
         item = item->next) {
        // Built with its length, because a TXT entry may hold zero bytes. The list was cleared
        // above, so a repeated answer replaces the old entries instead of adding to them.
        f->service.txt.emplace_back(reinterpret_cast<const char*>(item->text), item->size);
    }
    f->resolved = true;
}

static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                    AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                    AvahiLookupResultFlags, void* data) {
    HomeBrowser* b = static_cast<HomeBrowser*>(data);
    if (event == AVAHI_BROWSER_ALL_FOR_NOW || event == AVAHI_BROWSER_FAILURE) {
        b->all_for_now = true;
        return;
    }
    if (!name || (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)) {
        return;
    }
    for (size_t i = 0; i < b->found.size(); ++i) {
        // Compared by the network's own name, not the shown one: two names that differ only in an
        // accented letter can look the same once shown.
        if (b->found[i].interface == interface && b->found[i].raw_name == name) {
            if (event == AVAHI_BROWSER_REMOVE) {
                avahi_service_resolver_free(b->found[i].resolver);
                b->found.erase(b->found.begin() + static_cast<long>(i));
                ++b->changes;
            }
            return;
        }
    }
    // A removal of an unknown service ends here, and so does a new one when 64 are held.
    if (event != AVAHI_BROWSER_NEW || b->found.size() >= MAX_FOUND) {
        return;
    }
    // The answer comes later, on this same thread, so the record below is in place before
    // `resolved` looks for it. `changes` waits for that answer too, since an unresolved game is
    // not listed.
    AvahiServiceResolver* r =
        avahi_service_resolver_new(b->client, interface, protocol, name, type, domain,
                                   AVAHI_PROTO_INET, static_cast<AvahiLookupFlags>(0), resolved, b);
    if (!r) {
        return;
    }
    Found f;
    f.resolver = r;
    f.interface = interface;
    f.raw_name = name;
    f.service.name = shown_game_name(name);
    b->found.push_back(f);
}

static void browser_client_changed(AvahiClient* client, AvahiClientState state, void* data) {
    HomeBrowser* b = static_cast<HomeBrowser*>(data);
    // The test for a browser keeps a repeated running state from starting a second one, which
    // would report each service twice.
    if (state == AVAHI_CLIENT_S_RUNNING && !b->browser) {
        b->client = client; // called before avahi_client_new returns
        b->browser =
            avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, b->type.c_str(),
                                      nullptr, static_cast<AvahiLookupFlags>(0), browsed, b);
    } else if (state == AVAHI_CLIENT_FAILURE) {
        b->all_for_now = true;
    }
}

HomeBrowser* browse_services(const char* type, std::string& why) {
    HomeBrowser* b = new HomeBrowser;
    b->type = type;
    b->poll = avahi_threaded_poll_new();
    int error = 0;
    AvahiClient* client = nullptr;
    if (b->poll) {
        client =
            avahi_client_new(avahi_threaded_poll_get(b->poll), static_cast<AvahiClientFlags>(0),
                             browser_client_changed, b, &error);
    }
    b->client = client;
    if (!client || avahi_threaded_poll_start(b->poll) != 0) {
        why = client ? tr("Avahi nie ruszył") : avahi_why(error);
        if (client) {
            avahi_client_free(client);
        }
        if (b->poll) {
            avahi_threaded_poll_free(b->poll);
        }
        delete b;
        return nullptr;
    }
    return b;
}

std::vector<FoundService> services_now(HomeBrowser* b, unsigned* changes) {
    std::vector<FoundService> out;
    if (!b) {
        return out;
    }
    avahi_threaded_poll_lock(b->poll);
    for (const Found& f : b->found) {
        bool seen = false; // one line a name, whichever interface it came by
        for (const FoundService& g : out) {
            seen = seen || g.name == f.service.name;
        }
        // Only resolved records enter `out`, so an unresolved one does not hide a resolved one of
        // the same name from another interface.
        if (f.resolved && !seen) {
            out.push_back(f.service);
        }
    }
    if (changes) {
        *changes = b->changes;
    }
    avahi_threaded_poll_unlock(b->poll);
    return out;
}

bool home_browse_settled(HomeBrowser* b) {
    if (!b) {
        return true;
    }
    avahi_threaded_poll_lock(b->poll);
    // With two games found and one resolved this is still false; it turns true when the other
    // resolves or is removed. A game found later can make it false again.
    bool settled = b->all_for_now;
    for (const Found& f : b->found) {
        settled = settled && f.resolved;
    }
    avahi_threaded_poll_unlock(b->poll);
    return settled;
}

void stop_browsing(HomeBrowser* b) {
    if (!b) {
        return;
    }
    avahi_threaded_poll_stop(b->poll);
    avahi_client_free(b->client); // with its browser and resolvers
    avahi_threaded_poll_free(b->poll);
    delete b;
}

std::string shown_game_name(const char* name) {
    std::string out;
    for (const char* p = name; p && *p && out.size() < 63; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return out;
}
