#pragma once

// The game's texts in the player's language, from gettext catalogues.
// Polish is the language the texts are written in; every other language
// has its catalogue, po/XX.po compiled to <locale>/XX/LC_MESSAGES/
// paddleball.mo beside the binary (a build tree) or in the share folder
// beside its lib folder (an installation). Polish has one too, for its
// counts' three forms. The game reads a catalogue itself, once, and looks
// up in it without gettext's environment: switching the language touches
// no variable another thread may be reading. The bare two-person game
// never starts any of this, so it reads no locale and no catalogue, and
// speaks Polish whatever the desktop's.
#include <string>

enum class Language { polish, english, german, french, spanish, italian, portuguese, czech };
inline constexpr int LANGUAGES = 8;

// The catalogue's folder name ("pl", "en", "de", "fr", "es", "it",
// "pt_BR", "cs") and the language's name in itself ("polski", "English",
// "Deutsch", "français", "español", "italiano", "português (Brasil)",
// "čeština").
const char* language_code(Language language);
const char* language_own_name(Language language);

// The one translation call: the text in the language in use, or the text
// itself (Polish). A translation is used only when it is a sound line of
// text: valid UTF-8 without control characters but line breaks, not
// empty, and with the same printf conversions as the text's (in the same
// order, or numbered to the same arguments), so that a damaged catalogue
// can neither garble a line nor crash a format. Safe from any thread.
#if defined(__GNUC__)
__attribute__((format_arg(1)))
#endif
const char*
tr(const char* polish);

// The same for a text that means one thing in one place and another
// elsewhere: the catalogue tells them apart by the context.
#if defined(__GNUC__)
__attribute__((format_arg(2)))
#endif
const char*
trc(const char* context, const char* polish);

// A sentence with a count in it, in the form the count takes: Polish has
// three, the singular (1), the few (2-4, 22-24, ...) and the many (0, 5-21,
// 25-31, ...); a catalogue has as many as its language's plural rule says.
// The catalogue knows the text by its first two; the third is Polish's own,
// taken by Polish's rule when no catalogue gives a form.
#if defined(__GNUC__)
__attribute__((format_arg(1)))
#endif
const char*
trn(const char* one, const char* few, const char* many, unsigned long n);

// A text marked for the catalogue where it stands in a table; translated
// with tr() where it is shown.
#define TR_NOOP(text) text
// The same with its context, translated with trc() where it is shown.
#define TRC_NOOP(context, text) text

// A sentence with its values in it: printf's conversions, numbered ones
// ("%s") too, so that a translation may put them in its own order.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
fill(const char* format, ...);

// The language the desktop asks for, as gettext reads it: LANGUAGE (a
// list: its first entry of a language the game speaks), unless the
// message locale is C or unset; then LC_ALL, LC_MESSAGES, LANG, the first
// that is set. A language's regions find it (de_AT German, fr_CA French),
// and Portuguese of any region the Brazilian; a language the game does
// not speak leaves the texts Polish. Decided from the variables
// themselves, so that it holds where the locale is not made on the
// machine.
Language language_from_environment();
// The same decision from given values (a null pointer: not set).
Language language_from(const char* language, const char* lc_all, const char* lc_messages,
                       const char* lang);

// The desktop's language, as it was when the translations started: what
// "automatic" means.
Language desktop_language();

// Finds the catalogues, beside the binary or installed. Says false (and
// why) when there are none; Polish goes on working.
bool start_translations(std::string& why);
// The catalogues of a given folder (FOLDER/XX/LC_MESSAGES).
void start_translations_in(const std::string& folder);

// The language tr() speaks from now on, its catalogue read and checked
// the first time it is asked for. False when it cannot be had (the texts
// stay Polish); `why` is the line to tell the player, the first time only,
// so that they are told once: that the catalogue cannot be had and the
// game speaks Polish, or how many of its texts cannot be used (those stay
// Polish) when it is used all the same; empty otherwise.
bool use_language(Language language, std::string& why);
Language language_in_use();
