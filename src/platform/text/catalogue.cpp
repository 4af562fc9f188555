// A catalogue read for its lookups: see catalogue.h.
#include "catalogue.h"

#include "catalogue_check.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

// Turns the bytes of a compiled gettext catalogue into a map for lookups, and evaluates the
// catalogue's plural rule. read_catalogue checks the bytes, copies them, fills the map with views
// into that copy, and takes the rule from the header, the entry under the empty text. The lookups
// return pointers into the same copy, so what they give back ends with free_catalogue. A count's
// lookup evaluates the rule anew, then steps over NULs to the form it names.
struct Entry {
    std::string_view translation; // every form of it, NULs between
    std::string_view plural;      // a count's text for more than one; empty for others
};

struct Catalogue {
    // Owns the characters that the views in texts point into: it must not change once the map is
    // filled, and a copied Catalogue would still point into the first one's bytes.
    std::string bytes;
    // The original text (up to its first NUL: a count's singular) to its entry.
    std::unordered_map<std::string_view, Entry> texts;
    std::string plural_rule = "n != 1"; // gettext's own, without a header
    long forms = 2;
};

// Built byte by byte, so neither the host's byte order nor the alignment of `at` matters; swapped
// means the highest byte comes first. Bounds are the caller's business.
static std::uint32_t word_at(const std::string& b, std::size_t at, bool swapped) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    return swapped ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                         std::uint32_t(p[2]) << 8 | std::uint32_t(p[3])
                   : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                         std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
}

// Plural rule's grammar as gettext's: ?: below ||, &&, == !=, < > <= >=,
// + -, * / %, !, then n, a number or a bracket.
struct RuleReader {
    const char* p;
    unsigned long n;
    // Levels of primary() and conditional() now open. A bracket costs two, one in each, and the
    // limit of 64 keeps a deeply nested rule from using up the stack.
    int depth = 0;
    bool bad = false;

    void space() {
        while (*p == ' ' || *p == '\t' || *p == '\n') {
            ++p;
        }
    }
    // Moves past the word only when it is there; otherwise just the blanks before it are gone, so
    // the caller can try another operator at the same place.
    bool take(const char* word) {
        space();
        const std::size_t k = std::strlen(word);
        if (std::strncmp(p, word, k) != 0) {
            return false;
        }
        // "<" is not "<=", "=" alone is no operator, "|" alone neither.
        if (k == 1 && (*word == '<' || *word == '>' || *word == '!') && p[1] == '=') {
            return false;
        }
        p += k;
        return true;
    }
    // The 0 is only a filler: bad, which is never cleared, stops the operator loops and makes
    // plural_form answer -1.
    unsigned long fail() {
        bad = true;
        return 0;
    }
    unsigned long primary() {
        space();
        if (++depth > 64) {
            return fail();
        }
        unsigned long v = 0;
        if (*p == 'n') {
            ++p;
            v = n;
        } else if (*p >= '0' && *p <= '9') {
            while (*p >= '0' && *p <= '9') {
                v = v * 10 + static_cast<unsigned long>(*p - '0');
                // Looked at after every digit, so with a 64-bit unsigned long the number is
                // refused long before it could wrap.
                if (v > 0xffffffffUL) {
                    return fail();
                }
                ++p;
            }
        } else if (take("(")) {
            v = conditional();
            if (!take(")")) {
                return fail();
            }
        } else if (take("!")) {
            // Binds to the next primary alone, as in C: "!n == 1" at n = 0 is (!0) == 1, which
            // gives 1.
            v = !primary();
        } else {
            return fail();
        }
        --depth;
        return v;
    }
    unsigned long product() {
        unsigned long v = primary();
        while (!bad) {
            if (take("*")) {
                v *= primary();
            } else if (take("/") || take("%")) {
                // take() has already moved past the operator, so the character just behind p tells
                // which of the two it was.
                const bool divide = p[-1] == '/';
                const unsigned long d = primary();
                if (d == 0) {
                    return fail();
                }
                v = divide ? v / d : v % d;
            } else {
                break;
            }
        }
        return v;
    }
    unsigned long sum() {
        unsigned long v = product();
        while (!bad) {
            if (take("+")) {
                v += product();
            } else if (take("-")) {
                // Unsigned as in C: at n = 1, "n - 2" wraps to a huge number, so "n - 2 < 3" is
                // false.
                v -= product();
            } else {
                break;
            }
        }
        return v;
    }
    unsigned long relation() {
        unsigned long v = sum();
        while (!bad) {
            if (take("<=")) {
                v = v <= sum();
            } else if (take(">=")) {
                v = v >= sum();
            } else if (take("<")) {
                v = v < sum();
            } else if (take(">")) {
                v = v > sum();
            } else {
                break;
            }
        }
        return v;
    }
    unsigned long equality() {
        unsigned long v = relation();
        while (!bad) {
            if (take("==")) {
                v = v == relation();
            } else if (take("!=")) {
                v = v != relation();
            } else {
                break;
            }
        }
        return v;
    }
    unsigned long all() {
        unsigned long v = equality();
        while (!bad && take("&&")) {
            // Read into a variable first, because evaluating an operand is also what moves p past
            // it. With v && equality() a false v would leave the right side unread, and the rest
            // of the rule would be parsed from the wrong place. any() does the same.
            const unsigned long w = equality();
            v = v && w;
        }
        return v;
    }
    unsigned long any() {
        unsigned long v = all();
        while (!bad && take("||")) {
            const unsigned long w = all();
            v = v || w;
        }
        return v;
    }
    unsigned long conditional() {
        if (++depth > 64) {
            return fail();
        }
        const unsigned long c = any();
        unsigned long v = c;
        if (!bad && take("?")) {
            // Both branches are read whichever is chosen, again to move p along, so a division by
            // zero in the branch not taken still fails the rule. The last branch may be a
            // conditional itself: "n==1 ? 0 : n==2 ? 1 : 2" at n = 2 takes the inner one and gives
            // 1.
            const unsigned long yes = conditional();
            if (!take(":")) {
                return fail();
            }
            const unsigned long no = conditional();
            v = c ? yes : no;
        }
        --depth;
        return v;
    }
};

long plural_form(const char* rule, unsigned long n) {
    if (!rule) {
        return -1;
    }
    RuleReader r{rule, n};
    const unsigned long v = r.conditional();
    r.space();
    // A rule ends at the end of the text or at the semicolon that closes it in the header;
    // anything else left over, as in "n 1", spoils it. The upper bound also turns away a result
    // that wrapped below zero.
    if (r.bad || (*r.p != '\0' && *r.p != ';') || v > 1000) {
        return -1;
    }
    return static_cast<long>(v);
}

// "Plural-Forms: nplurals=3; plural=...;" from the header, when it has one.
static bool read_plural_header(const std::string_view header, Catalogue& c) {
    const std::size_t at = header.find("Plural-Forms:");
    if (at == std::string_view::npos) {
        // Without the line the defaults in Catalogue stand.
        return true;
    }
    std::size_t end = header.find('\n', at);
    const std::string line(header.substr(at, end == std::string_view::npos ? end : end - at));
    const std::size_t count_at = line.find("nplurals=");
    const std::size_t rule_at =
        line.find("plural=", count_at == std::string::npos ? 0 : count_at + 9);
    if (count_at == std::string::npos || rule_at == std::string::npos) {
        return false;
    }
    // Stops at the semicolon by itself; where no digits follow it gives 0, which the range below
    // refuses.
    const long forms = std::strtol(line.c_str() + count_at + 9, nullptr, 10);
    if (forms < 1 || forms > 6) {
        return false;
    }
    // Stored before the rule has been tried: when this returns false, read_catalogue throws the
    // whole catalogue away.
    c.forms = forms;
    c.plural_rule = line.substr(rule_at + 7);
    // A rule must give a form the catalogue has, for every count a line shows.
    for (unsigned long n = 0; n <= 1000; ++n) {
        const long f = plural_form(c.plural_rule.c_str(), n);
        if (f < 0 || f >= forms) {
            return false;
        }
    }
    return true;
}

const Catalogue* read_catalogue(const std::string& bytes) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(bytes.data());
    // Must come first: the reads below check no offset or length themselves.
    if (!catalogue_is_sound(d, bytes.size())) {
        return nullptr;
    }
    Catalogue* c = new Catalogue;
    c->bytes = bytes;
    const std::string& b = c->bytes;
    // The check has accepted the magic number in one of the two byte orders, so if it does not
    // read plainly the file is swapped.
    const bool swapped = word_at(b, 0, false) != 0x950412deu;
    const std::uint32_t count = word_at(b, 8, swapped);
    const std::uint32_t originals = word_at(b, 12, swapped);
    const std::uint32_t translations = word_at(b, 16, swapped);
    c->texts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* original = b.data() + word_at(b, originals + 8u * i + 4, swapped);
        const std::uint32_t original_length = word_at(b, originals + 8u * i, swapped);
        const std::uint32_t length = word_at(b, translations + 8u * i, swapped);
        const char* translated = b.data() + word_at(b, translations + 8u * i + 4, swapped);
        // For a count the original holds singular and plural: "ball", NUL, "balls" has length 10
        // and its cut at 4, so the key is "ball" and the plural "balls". If a key comes twice,
        // emplace keeps the first.
        const std::string_view whole(original, original_length);
        const size_t cut = whole.find('\0');
        c->texts.emplace(std::string_view(original),
                         Entry{std::string_view(translated, length), cut == std::string_view::npos
                                                                         ? std::string_view()
                                                                         : whole.substr(cut + 1)});
    }
    const auto header = c->texts.find(std::string_view(""));
    if (header != c->texts.end() && !read_plural_header(header->second.translation, *c)) {
        delete c;
        return nullptr;
    }
    return c;
}

int catalogue_unfit(const Catalogue& c) {
    int unfit = 0;
    for (const auto& [original, entry] : c.texts) {
        if (original.empty()) {
            continue; // the header
        }
        // A count's forms answer its plural, each of them.
        const std::string_view translated = entry.translation;
        const bool count = !entry.plural.empty();
        size_t at = 0;
        // Runs at least once, so an empty translation is tested too. A text without a plural is
        // tested only up to its first NUL, and the break counts a translation once however many of
        // its forms fail.
        do {
            const size_t end = translated.find('\0', at);
            const std::string form(
                translated.substr(at, end == std::string_view::npos ? end : end - at));
            if (!translation_fits(count ? entry.plural.data() : original.data(), form.c_str())) {
                ++unfit;
                break;
            }
            at = end == std::string_view::npos ? translated.size() : end + 1;
        } while (count && at < translated.size());
    }
    return unfit;
}

// Null is allowed, as delete takes it.
void free_catalogue(const Catalogue* catalogue) {
    delete catalogue;
}

static const Entry* find(const Catalogue& c, const char* context, const char* text) {
    if (!text || !*text) {
        return nullptr; // "" is the header
    }
    std::string key;
    if (context) {
        // gettext's own key for a text in a context: "menu" and "Start" are stored as "menu", byte
        // 4, "Start". An empty context still adds the byte, so it differs from a null one.
        key = std::string(context) + '\004' + text;
    }
    const auto at = c.texts.find(context ? std::string_view(key) : std::string_view(text));
    return at == c.texts.end() ? nullptr : &at->second;
}

const char* catalogue_text(const Catalogue& c, const char* context, const char* text) {
    const Entry* e = find(c, context, text);
    // For a count this reads as its first form, since a NUL follows each form.
    return e ? e->translation.data() : nullptr;
}

const char* catalogue_plural(const Catalogue& c, const char* context, const char* text,
                             unsigned long n) {
    const Entry* e = find(c, context, text);
    const std::string_view* t = e ? &e->translation : nullptr;
    const long form = plural_form(c.plural_rule.c_str(), n);
    // Checked again here because the rule was tried only for counts up to 1000 when the catalogue
    // was read.
    if (!t || form < 0 || form >= c.forms) {
        return nullptr;
    }
    // Each round steps past one NUL: in "a", NUL, "b", NUL, "c", form 2 moves at to 2, then to 4,
    // where "c" begins.
    std::size_t at = 0;
    for (long f = 0; f < form; ++f) {
        at = t->find('\0', at);
        if (at == std::string_view::npos) {
            return nullptr;
        }
        ++at;
    }
    return at < t->size() ? t->data() + at : nullptr; // an empty form is none
}
