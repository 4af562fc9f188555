// Auto's pace by the classic rules: it gives in only as a match runs past
// its time, and a fresh auto against a steady person then ends its matches
// within ten minutes of play.
#include "auto_pace.h"
#include "computer.h"
#include "match.h"
#include "modelled_person.h"
#include "support.h"

#include <gtest/gtest.h>

TEST(AutoPace, GivesInOnlyAsAMatchRunsPastItsTime) {
    const int MINUTE = 6000;
    struct Row {
        const char* what;
        int ticks, mine, theirs;
        Rules rules;
        int pace;
    };
    const Row rows[] = {
        {"the first minute and a half: nothing yet", PACE_FROM_TICKS, 0, 0, Rules::classic, 0},
        {"a match at its pace: 4 minutes for 8:7", 4 * MINUTE, 8, 7, Rules::classic, 0},
        {"9 minutes projected exactly: 3 minutes for 5:1", 3 * MINUTE, 5, 1, Rules::classic, 0},
        // 6 + 6 * 7 / 10 = 10.2 minutes projected (7 points at most from
        // 6:4 if it ends close), 1.2 past nine.
        {"6 minutes for 6:4", 6 * MINUTE, 6, 4, Rules::classic, 12 * PACE_SKILL_A_MINUTE / 10},
        {"no point in 2 minutes: as far as it goes", 2 * MINUTE, 0, 0, Rules::classic,
         PACE_MOST_SKILL},
        {"the arcade rules end their rallies by speed", 20 * MINUTE, 0, 0, Rules::arcade, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(pace_skill(r.ticks, r.mine, r.theirs, r.rules), r.pace) << r.what;
        EXPECT_EQ(pace_skill(r.ticks, r.theirs, r.mine, r.rules), r.pace)
            << r.what << ", either way";
    }
}

// A small run of what the bench measures in full: a fresh auto against a
// steadier person than the bench's, who misjudges one flight in two
// hundred and otherwise judges within a few pixels, by the classic rules.
// Without its pace, 1 of these 60 matches ran past ten minutes of play and
// 10 past eight; with it, none past ten and 4 past eight.
TEST(AutoPace, AFreshAutoEndsItsMatchesWithASteadyPersonWithinTenMinutes) {
    Fixture f;
    const PersonModel steady =
        variant_of(PersonModel{"steadier expert", 15, 5, 2}, PersonVariant::errs_with_distance);
    const int MATCHES = 60;
    const int MINUTE = 6000;
    int past_ten = 0, past_eight = 0;
    for (int m = 0; m < MATCHES; ++m) {
        ModelledPerson person;
        init_person(person, steady, 1, 100 + static_cast<uint64_t>(m));
        ComputerPlayer cpu;
        init_computer(cpu, 2, Level::automatic, 200 + static_cast<uint64_t>(m));
        MatchState s{};
        init_match(s);
        TickEvents silent;
        int ticks = 0;
        while (ticks < 30 * MINUTE) {
            const PlayerInput p1 = person_decide(person, s, f.assets);
            const PlayerInput p2 = computer_decide(cpu, s, f.assets);
            TickInput input{&p1, &p2};
            input.silent = &silent;
            ++ticks;
            if (play_tick(s, f.assets, input) != 0) {
                break;
            }
        }
        past_ten += ticks > 10 * MINUTE;
        past_eight += ticks > 8 * MINUTE;
    }
    EXPECT_EQ(past_ten, 0) << "of " << MATCHES << " matches past ten minutes of play";
    EXPECT_LE(past_eight, 6) << "of " << MATCHES << " matches past eight minutes of play";
}
