#pragma once

// The game's texts in the player's language, through gettext. Polish is
// the language the texts are written in; English comes from the catalogue
// po/en.po, compiled to <locale>/en/LC_MESSAGES/paddleball.mo beside the
// binary (a build tree) or in the share folder beside its lib folder (an
// installation). The bare two-person game never starts any of this, so it
// reads no locale and speaks Polish whatever the desktop's.
#include <string>

enum class Language { polish, english };

// The one translation call: the text in the language in use, or the text
// itself (Polish). A translation is used only when it is a sound line of
// text: valid UTF-8 without control characters but line breaks, not
// empty, and with the same printf conversions in the same order as the
// text's, so that a damaged catalogue can neither garble a line nor crash
// a format. Safe from any thread.
#if defined(__GNUC__)
__attribute__((format_arg(1)))
#endif
const char*
tr(const char* polish);

// A text marked for the catalogue where it stands in a table; translated
// with tr() where it is shown.
#define TR_NOOP(text) text

// The language the desktop asks for, as gettext reads it: LANGUAGE (a
// list: its first English or Polish entry), unless the message locale is
// C or unset; then LC_ALL, LC_MESSAGES, LANG, the first that is set.
// English for en*, Polish for everything else. Decided from the
// variables themselves, so that it holds where the locale is not made
// on the machine.
Language language_from_environment();
// The same decision from given values (a null pointer: not set).
Language language_from(const char* language, const char* lc_all, const char* lc_messages,
                       const char* lang);

// The desktop's language as it was before start_translations() set
// LANGUAGE for gettext: what "automatic" means.
Language desktop_language();

// Makes the catalogue ready: found from the binary's place, checked
// whole (a damaged one leaves every text Polish), gettext bound to it in
// UTF-8, and the message locale set so that gettext honours LANGUAGE=en
// (C.UTF-8, which every glibc has). Once, before any thread of the game
// starts; then use_language() switches at any moment. Says false (and
// why) when English cannot be had; Polish goes on working.
bool start_translations(std::string& why);
// The same with the catalogue of a given folder (FOLDER/en/LC_MESSAGES).
bool start_translations_in(const std::string& folder, std::string& why);

// The language tr() speaks from now on; English only once the catalogue
// started well.
void use_language(Language language);
Language language_in_use();
