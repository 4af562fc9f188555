#pragma once

// Which options go together: the command line's rules as one table, read
// in order once every value is read. The first rule a command line breaks
// refuses it, in its own words.
#include "options.h"

struct OptionRule {
    // Whether the options break the rule; `words` is argc, the program's
    // name included.
    bool (*breaks)(const Options& o, int words);
    const char* refusal; // Polish, marked for the catalogue: tr() it to show
};

extern const OptionRule OPTION_RULES[];
extern const int OPTION_RULE_COUNT;

// The refusal of the first rule the options break, untranslated; null
// when they break none.
const char* broken_option_rule(const Options& o, int words);
