#pragma once

// A compiled gettext catalogue (.mo) read into memory, for the lookups
// gettext would make: a text, a text in a context, a count's form by the
// catalogue's own plural rule. Read once and never changed, so any thread
// may look up in it; a game switches language by switching catalogues,
// never by changing its environment.
#include <string>

struct Catalogue;

// The catalogue in the bytes, or null when they are not a sound one
// (catalogue_is_sound()) or its header's plural rule cannot be read.
const Catalogue* read_catalogue(const std::string& bytes);
void free_catalogue(const Catalogue* catalogue);

// The translation of `text` (in `context` when that is not null), or null
// when the catalogue has none.
const char* catalogue_text(const Catalogue& catalogue, const char* context, const char* text);
// The form for the count `n` of the texts whose singular is `text`, by the
// catalogue's plural rule; null when it has none or the rule names a form
// the translation lacks.
const char* catalogue_plural(const Catalogue& catalogue, const char* context, const char* text,
                             unsigned long n);

// How many of the catalogue's translations tr() and trn() would not take
// (translation_fits(): not a sound line, or other conversions than their
// text's), each form of a count against the text's plural.
int catalogue_unfit(const Catalogue& catalogue);

// A gettext plural rule ("n != 1", "(n==1 ? 0 : n%10>=2 && ...)") for the
// count `n`: the form's index, or -1 when the rule is not one (an unknown
// word, division by zero, nesting past any real rule's depth).
long plural_form(const char* rule, unsigned long n);
