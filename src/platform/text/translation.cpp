// The game's texts through gettext: see translation.h.
#include "translation.h"

#include "catalogue_check.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <unistd.h>
#include <vector>

static const char* const DOMAIN = "paddleball";
static const char* const CATALOGUE = "/en/LC_MESSAGES/paddleball.mo";
static const long LARGEST_CATALOGUE = 4 << 20; // this game's is some 40 kB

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

static bool english_name(const char* name) {
    return name && name[0] == 'e' && name[1] == 'n' &&
           (name[2] == '\0' || name[2] == '_' || name[2] == '.' || name[2] == '@');
}

static bool polish_name(const char* name) {
    return name && name[0] == 'p' && name[1] == 'l' &&
           (name[2] == '\0' || name[2] == '_' || name[2] == '.' || name[2] == '@');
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
            if (english_name(entry.c_str())) {
                return Language::english;
            }
            if (polish_name(entry.c_str())) {
                return Language::polish;
            }
            start = end + 1;
        }
        return Language::polish;
    }
    return english_name(locale) ? Language::english : Language::polish;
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

static bool read_whole(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    bytes.clear();
    unsigned char block[8192];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        bytes.insert(bytes.end(), block, block + n);
        if (bytes.size() > static_cast<std::size_t>(LARGEST_CATALOGUE)) {
            std::fclose(f);
            return false;
        }
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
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
    std::vector<unsigned char> bytes;
    if (!read_whole(folder + CATALOGUE, bytes) || !catalogue_is_sound(bytes.data(), bytes.size())) {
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
