// The game's texts through gettext: see translation.h.
#include "translation.h"

#include "atomic_file.h"
#include "catalogue_check.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <unistd.h>
#include <vector>

static const char* const DOMAIN = "paddleball";
static const char* const CATALOGUE = "/en/LC_MESSAGES/paddleball.mo";
static const size_t LARGEST_CATALOGUE = 4 << 20; // this game's is some 40 kB

static std::atomic<bool> catalogue_ready{false};
static std::atomic<bool> speaking_english{false};
static Language desktop = Language::polish;
static bool desktop_read = false;

const char* tr(const char* polish) {
    if (!speaking_english.load(std::memory_order_relaxed) || !polish || !*polish) {
        return polish; // "" would be the catalogue's header
    }
    const char* translated = dgettext(DOMAIN, polish);
    if (translated == polish || !translation_fits(polish, translated)) {
        return polish;
    }
    return translated;
}

// Whether a locale's or LANGUAGE entry's name is of the two-letter
// language: "en", "en_GB", "en.UTF-8", "en@shaw".
static bool names_language(const std::string& name, const char* language) {
    return name.compare(0, 2, language) == 0 &&
           (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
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
        // texts themselves are Polish, so a Polish entry ends the search.
        std::string entries(language);
        std::size_t start = 0;
        while (start <= entries.size()) {
            std::size_t end = entries.find(':', start);
            if (end == std::string::npos) {
                end = entries.size();
            }
            const std::string entry = entries.substr(start, end - start);
            if (names_language(entry, "en")) {
                return Language::english;
            }
            if (names_language(entry, "pl")) {
                return Language::polish;
            }
            start = end + 1;
        }
        return Language::polish;
    }
    return names_language(locale, "en") ? Language::english : Language::polish;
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
// share/locale beside the lib/paddleball the binary is in.
static std::string catalogue_folder() {
    const std::string here = binary_folder();
    if (here.empty()) {
        return "";
    }
    for (const std::string& folder : {here + "/locale", here + "/../../share/locale"}) {
        if (access((folder + CATALOGUE).c_str(), R_OK) == 0) {
            return folder;
        }
    }
    return "";
}

Language desktop_language() {
    return desktop_read ? desktop : language_from_environment();
}

bool start_translations(std::string& why) {
    if (catalogue_ready.load()) {
        return true;
    }
    if (!desktop_read) {
        desktop = language_from_environment();
        desktop_read = true;
    }
    const std::string folder = catalogue_folder();
    if (folder.empty()) {
        why = tr("nie ma katalogu tłumaczeń obok gry");
        return false;
    }
    return start_translations_in(folder, why);
}

bool start_translations_in(const std::string& folder, std::string& why) {
    if (catalogue_ready.load()) {
        return true;
    }
    std::string bytes;
    if (!read_small_file(folder + CATALOGUE, LARGEST_CATALOGUE, bytes) ||
        !catalogue_is_sound(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        why = tr("katalog tłumaczeń ") + folder + CATALOGUE + tr(" jest uszkodzony");
        return false;
    }
    // Under the C locale gettext ignores LANGUAGE; C.UTF-8 is built into
    // glibc, so English needs no locale made on the machine.
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) {
        why = tr("nie ma ustawień regionalnych C.UTF-8");
        return false;
    }
    setenv("LANGUAGE", "en", 1);
    if (!bindtextdomain(DOMAIN, folder.c_str()) || !bind_textdomain_codeset(DOMAIN, "UTF-8")) {
        why = std::string("gettext: ") + std::strerror(errno);
        return false;
    }
    catalogue_ready.store(true);
    return true;
}

void use_language(Language language) {
    speaking_english.store(language == Language::english && catalogue_ready.load());
}

Language language_in_use() {
    return speaking_english.load() ? Language::english : Language::polish;
}
