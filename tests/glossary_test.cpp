// Each catalogue keeps its language's words for the game's terms, as the
// glossary in po/README lists them: where a text names a term in Polish,
// its translation names it with that language's word, and no catalogue
// uses a word its glossary turns away.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lower case for the letters of the game's languages: ASCII, Latin-1 and
// Latin Extended-A, as UTF-8.
static std::u32string lower_letters(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < text.size(); ++k) {
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<size_t>(n);
        if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
            code += 0x20;
        } else if (code >= 0x100 && code <= 0x17F) {
            const bool odd_upper =
                (code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E);
            if (code == 0x178) {
                code = 0xFF;
            } else if (code != 0x138 && code != 0x149 && (code % 2 == 1) == odd_upper) {
                code += 1;
            }
        }
        out += code;
    }
    return out;
}

static bool letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0xC0;
}

// A word of the glossary: "stem*" matches any word that begins with it,
// a word without the star only that word; a word may be several, matched
// where a word begins.
static bool names(const std::u32string& text, const std::string& glossary_word) {
    const bool stem = !glossary_word.empty() && glossary_word.back() == '*';
    const std::u32string w =
        lower_letters(stem ? glossary_word.substr(0, glossary_word.size() - 1) : glossary_word);
    for (size_t at = text.find(w); at != std::u32string::npos; at = text.find(w, at + 1)) {
        const bool starts = at == 0 || !letter(text[at - 1]);
        const size_t end = at + w.size();
        const bool ends = stem || end == text.size() || !letter(text[end]);
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

static bool names_any(const std::u32string& text, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (names(text, w)) {
            return true;
        }
    }
    return false;
}

// The glossary as po/README writes it, a line a rule:
//   LL term: word, word*, ...        the language's words for the term
//   LL avoid: word, ...              words the catalogue never uses
//   LL except term: text | text      texts (their beginnings, in Polish)
//                                    where the term is not translated
// "pl" gives the texts' own words; its exceptions hold for every language.
struct Glossary {
    std::map<std::string, std::map<std::string, std::vector<std::string>>> words; // lang, term
    std::map<std::string, std::vector<std::string>> avoid;
    std::map<std::string, std::map<std::string, std::vector<std::string>>> except;
};

static std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out;
    std::string part;
    std::stringstream in(s);
    while (std::getline(in, part, by)) {
        const size_t a = part.find_first_not_of(' ');
        const size_t b = part.find_last_not_of(' ');
        if (a != std::string::npos) {
            out.push_back(part.substr(a, b - a + 1));
        }
    }
    return out;
}

static Glossary read_glossary(const std::string& readme) {
    Glossary g;
    std::stringstream in(readme);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "Glossary") {
            inside = true;
            continue;
        }
        if (!inside || line.rfind("    ", 0) != 0) {
            continue;
        }
        const std::string rule = line.substr(4);
        const size_t space = rule.find(' '), colon = rule.find(':');
        if (space == std::string::npos || colon == std::string::npos || colon < space) {
            continue;
        }
        const std::string lang = rule.substr(0, space);
        const std::string term = rule.substr(space + 1, colon - space - 1);
        const std::string rest = rule.substr(colon + 1);
        if (term == "avoid") {
            g.avoid[lang] = split(rest, ',');
        } else if (term.rfind("except ", 0) == 0) {
            g.except[lang][term.substr(7)] = split(rest, '|');
        } else {
            g.words[lang][term] = split(rest, ',');
        }
    }
    return g;
}

// A text on one line, short enough to read in a failure.
static std::string shown(const std::string& text) {
    std::string s = text.substr(0, 160);
    for (char& c : s) {
        c = c == '\n' ? '|' : c;
    }
    return s;
}

struct Text {
    std::string id, translation; // a count's forms joined by a line break
};

// Every text of a compiled catalogue with its translation.
static std::vector<Text> texts_of(const std::string& mo) {
    auto word = [&](size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(mo.data() + at);
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    std::vector<Text> out;
    if (mo.size() < 28) {
        return out;
    }
    const std::uint32_t n = word(8), originals = word(12), translations = word(16);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string id(mo.data() + word(originals + 8 * i + 4), word(originals + 8 * i));
        std::string tr(mo.data() + word(translations + 8 * i + 4), word(translations + 8 * i));
        for (char& c : tr) {
            c = c == '\0' ? '\n' : c;
        }
        const size_t context = id.find('\x04');
        if (context != std::string::npos) {
            id = id.substr(context + 1);
        }
        id = id.substr(0, id.find('\0')); // a count's singular
        if (!id.empty()) {
            out.push_back({id, tr});
        }
    }
    return out;
}

static bool listed(const std::map<std::string, std::vector<std::string>>& except,
                   const std::string& term, const std::string& id) {
    const auto it = except.find(term);
    if (it == except.end()) {
        return false;
    }
    for (const std::string& start : it->second) {
        if (id.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

// What a catalogue does against its glossary: each fault a line.
static std::vector<std::string> glossary_faults(const Glossary& g, const std::string& lang,
                                                const std::vector<Text>& texts) {
    std::vector<std::string> faults;
    const auto& polish = g.words.at("pl");
    const auto own = g.words.find(lang);
    if (own == g.words.end()) {
        return {"no glossary for " + lang};
    }
    const auto none = std::map<std::string, std::vector<std::string>>{};
    const auto& all_except = g.except.count("pl") ? g.except.at("pl") : none;
    const auto& own_except = g.except.count(lang) ? g.except.at(lang) : none;
    for (const Text& t : texts) {
        const std::u32string id = lower_letters(t.id), tr = lower_letters(t.translation);
        for (const auto& [term, pl_words] : polish) {
            if (!names_any(id, pl_words) || listed(all_except, term, t.id) ||
                listed(own_except, term, t.id)) {
                continue;
            }
            const auto w = own->second.find(term);
            if (w == own->second.end()) {
                faults.push_back("no word for \"" + term + "\"");
            } else if (!names_any(tr, w->second)) {
                faults.push_back("\"" + term + "\" not named in: " + shown(t.translation));
            }
        }
        if (g.avoid.count(lang)) {
            for (const std::string& w : g.avoid.at(lang)) {
                if (names(tr, w)) {
                    faults.push_back("\"" + w + "\", which the glossary turns away, in: " +
                                     shown(t.translation));
                }
            }
        }
    }
    return faults;
}

// The catalogues po/LINGUAS names, but Polish's own (its texts are the
// words themselves).
static std::vector<std::string> languages() {
    std::vector<std::string> out;
    std::stringstream in(slurp(std::string(REPO_DIR) + "/po/LINGUAS"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#' && line != "pl") {
            out.push_back(line);
        }
    }
    return out;
}

static std::vector<Text> catalogue_texts(const std::string& lang) {
    return texts_of(slurp(std::string(GAME_LOCALE) + "/" + lang + "/LC_MESSAGES/paddleball.mo"));
}

TEST(Glossary, EveryCatalogueNamesEachTermWithItsLanguagesWord) {
    const Glossary g = read_glossary(slurp(std::string(REPO_DIR) + "/po/README"));
    ASSERT_EQ(g.words.count("pl"), 1u) << "po/README has no glossary";
    const std::vector<std::string> langs = languages();
    ASSERT_GE(langs.size(), 7u);
    for (const std::string& lang : langs) {
        SCOPED_TRACE(lang);
        const std::vector<Text> texts = catalogue_texts(lang);
        ASSERT_GT(texts.size(), 300u);
        for (const std::string& fault : glossary_faults(g, lang, texts)) {
            ADD_FAILURE() << fault;
        }
    }
}

// The check itself: a catalogue that says "spectator" another way in one
// text, or uses a word it turns away, fails; the same catalogue as built
// passes, and an exception lets a text go.
TEST(Glossary, ACatalogueThatSaysATermAnotherWayFails) {
    const Glossary g = read_glossary(R"(
Glossary
--------
    pl spectator: widz*
    pl game: gra, gry
    pl except game: gra mecz
    de spectator: Zuschauer*
    de game: Spiel*
    de avoid: Partie*
)");
    const std::vector<Text> good = {{"Kod dla widzów", "Zuschauercode"},
                                    {"Gry w sieci", "Spiele im Netz"},
                                    {"gra mecz", "spielt"}};
    EXPECT_TRUE(glossary_faults(g, "de", good).empty());
    EXPECT_EQ(glossary_faults(g, "de", {{"Kod dla widzów", "Publikumscode"}}).size(), 1u)
        << "the spectators named another way";
    EXPECT_EQ(glossary_faults(g, "de", {{"Gry w sieci", "Partien im Netz"}}).size(), 2u)
        << "another word for the game, one the glossary turns away";
    EXPECT_EQ(glossary_faults(g, "fr", good).size(), 1u) << "a language with no glossary";
    // Stems and whole words: "Zuschauer*" takes "Zuschauern", "gra" is not "gracz".
    EXPECT_TRUE(glossary_faults(g, "de", {{"gracz", "Spieler"}}).empty());
    EXPECT_TRUE(glossary_faults(g, "de", {{"WIDZOWIE", "den Zuschauern"}}).empty());
}
