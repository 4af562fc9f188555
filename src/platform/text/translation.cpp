// The game's texts in the player's language: see translation.h.
#include "translation.h"

#include "atomic_file.h"
#include "catalogue.h"
#include "catalogue_check.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

static const char* const CATALOGUE_FILE = "/LC_MESSAGES/paddleball.mo";
static const size_t LARGEST_CATALOGUE = 4 << 20; // this game's are some 60 kB

struct LanguageNames {
    const char* code;
    const char* own_name;
};
static const LanguageNames NAMES[LANGUAGES] = {
    {"pl", "polski"},
    {"en", "English"},
    {"de", "Deutsch"},
    {"fr", "français"},
    {"es", "español"},
    {"it", "italiano"},
    {"pt_BR", "português (Brasil)"},
    {"cs", "čeština"},
};

const char* language_code(Language language) {
    return NAMES[static_cast<int>(language)].code;
}

const char* language_own_name(Language language) {
    return NAMES[static_cast<int>(language)].own_name;
}

// Read once each by the thread that chooses the language, before it is
// published; never changed nor freed after, so any thread may read them.
static const Catalogue* catalogues[LANGUAGES] = {};
static bool tried[LANGUAGES] = {};
static std::atomic<const Catalogue*> speaking{nullptr};
static std::atomic<int> in_use{0};
static std::string folder_found;
static Language desktop = Language::polish;
static bool desktop_read = false;

const char* trc(const char* context, const char* polish) {
    const Catalogue* c = speaking.load(std::memory_order_acquire);
    if (!c || !polish || !*polish) {
        return polish; // "" would be the catalogue's header
    }
    const char* translated = catalogue_text(*c, context, polish);
    return translated && translation_fits(polish, translated) ? translated : polish;
}

const char* tr(const char* polish) {
    return trc(nullptr, polish);
}

// Polish's rule, as its catalogue's header gives it.
static const char* polish_form(const char* one, const char* few, const char* many,
                               unsigned long n) {
    if (n == 1) {
        return one;
    }
    const unsigned long tens = n % 100;
    return n % 10 >= 2 && n % 10 <= 4 && (tens < 12 || tens > 14) ? few : many;
}

const char* trn(const char* one, const char* few, const char* many, unsigned long n) {
    const char* polish = polish_form(one, few, many, n);
    const Catalogue* c = speaking.load(std::memory_order_acquire);
    if (!c || !one || !*one) {
        return polish;
    }
    const char* translated = catalogue_plural(*c, nullptr, one, n);
    return translated && translation_fits(polish, translated) ? translated : polish;
}

std::string fill(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        out.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

// The language a locale's or LANGUAGE entry's name is of: "en", "en_GB",
// "de_AT.UTF-8", "pt_PT", "sr@latin"; -1 for one the game does not speak.
static int language_of(const std::string& name) {
    const size_t end = name.find_first_of("_.@");
    const std::string tongue = name.substr(0, end);
    for (int i = 0; i < LANGUAGES; ++i) {
        const std::string code = NAMES[i].code;
        if (tongue == code.substr(0, code.find('_'))) {
            return i; // pt, pt_PT and pt_BR all the Brazilian
        }
    }
    return -1;
}

static bool set(const char* value) {
    return value && *value;
}

Language language_from(const char* language, const char* lc_all, const char* lc_messages,
                       const char* lang) {
    const char* locale = set(lc_all) ? lc_all : set(lc_messages) ? lc_messages : lang;
    if (!set(locale) || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
        return Language::polish; // gettext ignores LANGUAGE under C
    }
    if (set(language)) {
        // gettext tries each entry in turn until one has a catalogue; the
        // texts themselves are Polish, so a list of none leaves them so.
        const std::string entries(language);
        std::size_t start = 0;
        while (start <= entries.size()) {
            std::size_t end = entries.find(':', start);
            if (end == std::string::npos) {
                end = entries.size();
            }
            const int found = language_of(entries.substr(start, end - start));
            if (found >= 0) {
                return static_cast<Language>(found);
            }
            start = end + 1;
        }
        return Language::polish;
    }
    const int found = language_of(locale);
    return found >= 0 ? static_cast<Language>(found) : Language::polish;
}

Language language_from_environment() {
    return language_from(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                         std::getenv("LANG"));
}

// The folder of the running binary, from /proc.
static std::string binary_folder() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) {
        return "";
    }
    std::string text(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "" : text.substr(0, slash);
}

// Beside the binary in a build tree (build/locale), or the installation's
// share/locale beside the lib/paddleball the binary is in: the first of
// them that holds a catalogue of the game's.
static std::string catalogue_folder() {
    const std::string here = binary_folder();
    if (here.empty()) {
        return "";
    }
    for (const std::string& folder : {here + "/locale", here + "/../../share/locale"}) {
        for (const LanguageNames& l : NAMES) {
            if (access((folder + "/" + l.code + CATALOGUE_FILE).c_str(), F_OK) == 0) {
                return folder;
            }
        }
    }
    return "";
}

static void read_desktop() {
    if (!desktop_read) {
        desktop = language_from_environment();
        desktop_read = true;
    }
}

Language desktop_language() {
    return desktop_read ? desktop : language_from_environment();
}

bool start_translations(std::string& why) {
    read_desktop();
    const std::string folder = catalogue_folder();
    if (folder.empty()) {
        why = tr("nie ma katalogu tłumaczeń obok gry");
        return false;
    }
    start_translations_in(folder);
    return true;
}

void start_translations_in(const std::string& folder) {
    read_desktop();
    if (folder == folder_found) {
        return;
    }
    // Another folder (a test's): its catalogues are read afresh. Those of
    // before stay in memory, as a thread may still hold one.
    static std::vector<const Catalogue*>* const retired = new std::vector<const Catalogue*>;
    for (int i = 0; i < LANGUAGES; ++i) {
        if (catalogues[i]) {
            retired->push_back(catalogues[i]);
        }
        catalogues[i] = nullptr;
        tried[i] = false;
    }
    folder_found = folder;
}

bool use_language(Language language, std::string& why) {
    why.clear();
    const int i = static_cast<int>(language);
    std::string path;
    int unfit = 0;
    if (!catalogues[i] && !tried[i] && !folder_found.empty()) {
        tried[i] = true;
        path = folder_found + "/" + NAMES[i].code + CATALOGUE_FILE;
        std::string bytes;
        if (!read_small_file(path, LARGEST_CATALOGUE, bytes) ||
            !(catalogues[i] = read_catalogue(bytes))) {
            why = fill(tr("katalog tłumaczeń %s jest uszkodzony albo go nie ma"), path.c_str());
        } else {
            unfit = catalogue_unfit(*catalogues[i]);
        }
    }
    // Polish needs its catalogue only for its counts, which it has in the
    // code; any other language without one stays Polish.
    const bool had = catalogues[i] || language == Language::polish;
    if (language == Language::polish) {
        why.clear();
        unfit = 0;
    }
    speaking.store(catalogues[i], std::memory_order_release);
    in_use.store(had ? i : 0);
    if (!had && !why.empty()) {
        why = fill(tr("%s; gram po polsku."), why.c_str());
    }
    if (unfit > 0) {
        // Used, but for those texts, which stay Polish; said in the
        // language now spoken.
        // TRANSLATORS: the catalogue's path, then how many of its texts
        // are unusable (a wrong conversion, a broken character).
        why = fill(
            trn("katalog tłumaczeń %s ma %d tekst, którego nie da się użyć: ten jest po polsku",
                "katalog tłumaczeń %s ma %d teksty, których nie da się użyć: te są po polsku",
                "katalog tłumaczeń %s ma %d tekstów, których nie da się użyć: te są po "
                "polsku",
                static_cast<unsigned long>(unfit)),
            path.c_str(), unfit);
    }
    return had;
}

Language language_in_use() {
    return static_cast<Language>(in_use.load());
}
