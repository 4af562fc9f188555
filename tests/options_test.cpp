// The command line's rules for which options go together, a row a rule:
// each refused in its own words with status 2, and the combinations each
// way to play takes accepted. The whole game's start on a command line is
// tested end to end (tests/e2e/alone_test.cpp); here only the rules.
#include "option_rules.h"
#include "options.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

struct Parsed {
    // What parse_options returned: -1 when the options are accepted and the game may go on, 2 when
    // they are refused.
    int status;
    std::string first_line; // of standard error, "paddleball: " taken off
};

// Runs parse_options as main would, on a fresh Options each time, and keeps the status and the
// first line of what it wrote to standard error. Nothing is left over from one call to the next.
static Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"paddleball"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        // The pointers lead into the strings of words, so words must not grow or change from here
        // on. Its strings are copies, which gives parse_options the writable characters that argv
        // has.
        argv.push_back(&w[0]);
    }
    // argv ends with a null pointer, as in main, and the count passed on does not include it.
    argv.push_back(nullptr);
    Options o;
    testing::internal::CaptureStderr();
    const int status = parse_options(static_cast<int>(words.size()), argv.data(), o);
    const std::string err = testing::internal::GetCapturedStderr();
    // Without a newline find gives npos and the whole text is taken, so an accepted command line
    // that prints nothing gives an empty line.
    std::string line = err.substr(0, err.find('\n'));
    const std::string name = "paddleball: ";
    // True only if the line starts with the name, as rfind from position 0 looks nowhere else.
    if (line.rfind(name, 0) == 0) {
        line = line.substr(name.size());
    }
    return {status, line};
}

TEST(Options, EachRuleRefusesItsCombinationAndEveryWayTakesItsOwn) {
    struct Row {
        std::vector<std::string> args;
        const char* refusal; // null: accepted
    };
    // The expected words are exact, so the order in which rules are tried matters where a row goes
    // against several. "--watch-code b --port 5" also has a port without --host or --join, but the
    // refusal must be the one about --watch-code.
    const Row rows[] = {
        {{"--list-games", "--port", "2"}, "--list-games nie przyjmuje żadnej innej opcji"},
        {{"--watch", "a", "--watch-code", "b"},
         "--watch i --watch-code: ogląda się jeden mecz, jednym sposobem"},
        {{"--watch-code", "b", "--port", "5"},
         "--watch-code przyjmuje tylko --broker, --record, --scale, --fullscreen, --save-power i "
         "--plain"},
        {{"--watch", "a", "--broker", "x"},
         "--watch przyjmuje tylko --port, --record, --scale, --fullscreen, --save-power i --plain"},
        {{"--menu", "--level", "hard"},
         "--menu przyjmuje tylko --scale, --fullscreen, --save-power, --plain, --seed, --port i "
         "--input-delay"},
        {{"--quick", "--level", "hard"},
         "--quick: grasz ty, nie komputer, więc bez --computer i --level"},
        {{"--quick", "--port", "5"},
         "--quick przyjmuje tylko --rules, --broker, --stun, --relay, --record, --scale, "
         "--fullscreen, --save-power, --plain i --seed"},
        {{"--speed", "4"}, "--speed i --check idą z --replay"},
        {{"--replay", "f", "--seed", "1"},
         "nagranie gra się tak, jak je nagrano: --replay nie przyjmuje --record, --computer, "
         "--level, --rules ani --seed"},
        {{"--online"}, "--online idzie z --host"},
        {{"--host", "--online", "--broadcast"},
         "--broadcast idzie z --host (--online i tak nadaje)"},
        {{"--host", "--broker", "x"}, "--broker i --stun idą z --host --online albo --join-code"},
        {{"--join", "a", "--relay", "never"}, "--relay idzie z --host --online albo --join-code"},
        {{"--host", "--broadcast", "--stun", "x"}, "--stun idzie z --online albo --join-code"},
        {{"--input-delay", "3"}, "--port i --input-delay idą z --host albo --join"},
        {{"--host", "--join", "a"},
         "--host, --join i --join-code: gra albo czeka, albo dołącza, nie jedno i drugie"},
        {{"--join-code", "c", "--port", "5"}, "mecz na kod bierze dowolny wolny port: bez --port"},
        {{"--host", "--list-controllers"},
         "gra przez sieć nie przyjmuje --replay ani --list-controllers"},
        {{"--host", "--computer", "right"},
         "--host gra lewą stroną: --computer przyjmuje tu tylko left"},
        {{"--join-code", "c", "--computer", "left"},
         "--join gra prawą stroną: --computer przyjmuje tu tylko right"},
        // What each way to play takes.
        {{"--list-games"}, nullptr},
        {{"--watch", "a", "--port", "5", "--record", "--scale", "2", "--plain"}, nullptr},
        {{"--watch-code", "b", "--broker", "x", "--fullscreen", "--save-power"}, nullptr},
        {{"--menu", "--seed", "3", "--port", "5", "--input-delay", "2", "--plain"}, nullptr},
        {{"--replay", "f", "--speed", "8", "--check"}, nullptr},
        {{"--computer", "both", "--level", "auto=new", "--rules", "arcade", "--record"}, nullptr},
        {{"--host", "--online", "--broker", "x", "--stun", "y", "--relay", "always"}, nullptr},
        {{"--host", "--broadcast", "--broker", "x", "--computer", "left"}, nullptr},
        {{"--join", "a", "--port", "5", "--input-delay", "10", "--computer", "right"}, nullptr},
        {{"--join-code", "c", "--relay", "auto", "--stun", "y"}, nullptr},
        {{"--quick", "--rules", "arcade", "--broker", "x", "--stun", "y", "--relay", "always",
          "--record", "--plain"},
         nullptr},
    };
    // The refusals met in the rows, kept as strings so that the check at the end compares their
    // words and not their addresses.
    std::set<std::string> tested;
    for (const Row& r : rows) {
        std::string line;
        for (const std::string& a : r.args) {
            line += a + " ";
        }
        // Adds the command line to any failure until this turn of the loop ends; the checks below
        // do not name it themselves.
        SCOPED_TRACE(line);
        const Parsed p = parse(r.args);
        if (r.refusal) {
            EXPECT_EQ(p.status, 2);
            EXPECT_EQ(p.first_line, r.refusal);
            tested.insert(r.refusal);
        } else {
            // If a good combination is refused, the refusal itself is printed.
            EXPECT_EQ(p.status, -1) << p.first_line;
        }
    }
    // Every rule of the table has its row.
    for (int i = 0; i < OPTION_RULE_COUNT; ++i) {
        // A rule added to OPTION_RULES without a row above fails here, and so does one whose words
        // were changed in one place alone. Rules are told apart by their words, so two with the
        // same text would be satisfied by a single row.
        EXPECT_EQ(tested.count(OPTION_RULES[i].refusal), 1u) << OPTION_RULES[i].refusal;
    }
}
