// Whole matches played in-process through the real rules, to measure how the
// computer's levels play: against a ladder of modelled people, against each
// other, against a scripted beginner, and how long a demo lasts. Prints
// Markdown tables and one line a figure.
//   computer_sim [MATCHES]   (default 300 a pairing)
#include "arcade.h"
#include "computer.h"
#include "match.h"
#include "modelled_person.h"
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

static const int TICKS_PER_MINUTE = 6000;
static const int GIVE_UP_TICKS = 60 * TICKS_PER_MINUTE; // an hour: a match that never ends
static const int REACTION_STEP_TICKS = 3;               // the sensitivity: 30 ms either way
static const int FIELD_MIDDLE_X = 320;

// A scripted beginner: only while the ball comes toward it, and only from
// 200 ms after it turned, it moves its paddle's centre toward the ball's
// centre where the ball is now (no prediction, no wall bounces), does not
// bother for less than 10 pixels, and serves after a second.
struct Beginner {
    int side;
    int coming_ticks = 0; // since the ball turned toward it
    int serve_wait = 0;
};
static const int BEGINNER_REACTION_TICKS = 20;
static const int BEGINNER_DEAD_ZONE_PX = 10;
static const int BEGINNER_SERVE_TICKS = 100;

static PlayerInput beginner_decide(Beginner& b, const MatchState& s, const GameAssets& a) {
    PlayerInput in{false, false, false};
    const bool holding = b.side == 1 ? s.p1_serving : s.p2_serving;
    if (holding) {
        in.serve = ++b.serve_wait >= BEGINNER_SERVE_TICKS;
        return in;
    }
    b.serve_wait = 0;
    b.coming_ticks = ball_coming_toward(s.ball, b.side) ? b.coming_ticks + 1 : 0;
    if (b.coming_ticks <= BEGINNER_REACTION_TICKS) {
        return in;
    }
    const Paddle& me = b.side == 1 ? s.p1 : s.p2;
    const BITMAP* paddle = b.side == 1 ? a.paddle1 : a.paddle2;
    const int gap = (s.ball.y + a.ball->h / 2) - (me.y + paddle->h / 2);
    in.up = gap < -BEGINNER_DEAD_ZONE_PX;
    in.down = gap > BEGINNER_DEAD_ZONE_PX;
    return in;
}

// One side of a simulated match.
struct Agent {
    enum { computer, beginner, person } kind = computer;
    ComputerPlayer cpu;
    Beginner scripted{};
    ModelledPerson modelled;
};
// `learnt`: what an automatic computer knows of the person already.
using MakeAgent = std::function<Agent(int side, uint64_t seed, AutoMemory learnt)>;

static MakeAgent computer_at(Level level, bool tiring = false) {
    return [=](int side, uint64_t seed, AutoMemory learnt) {
        Agent agent;
        init_computer(agent.cpu, side, level, seed, learnt);
        if (tiring) {
            let_computer_tire(agent.cpu);
        }
        return agent;
    };
}

// The rules the matches are played by: the second argument, "arcade" or
// "classic" (the default).
static Rules rules_played = Rules::classic;

// A computer of the given traits, whatever level they lie at.
static MakeAgent computer_with(const LevelTraits& traits) {
    return [=](int side, uint64_t seed, AutoMemory) {
        Agent agent;
        init_computer(agent.cpu, side, Level::normal, seed);
        computer_plays_by(agent.cpu, rules_played);
        agent.cpu.traits = traits;
        return agent;
    };
}

static MakeAgent scripted_beginner() {
    return [](int side, uint64_t, AutoMemory) {
        Agent agent;
        agent.kind = Agent::beginner;
        agent.scripted.side = side;
        return agent;
    };
}

static MakeAgent person(const PersonModel& model) {
    return [=](int side, uint64_t seed, AutoMemory) {
        Agent agent;
        agent.kind = Agent::person;
        init_person(agent.modelled, model, side, seed);
        return agent;
    };
}

static PlayerInput decide(Agent& agent, const MatchState& s, const GameAssets& a) {
    switch (agent.kind) {
    case Agent::beginner:
        return beginner_decide(agent.scripted, s, a);
    case Agent::person:
        return person_decide(agent.modelled, s, a);
    default:
        return computer_decide(agent.cpu, s, a);
    }
}

struct Result {
    int winner; // 0: not ended within GIVE_UP_TICKS
    int ticks;
    int scores[2];
    int flights[2];           // toward each side: one it returned or missed
    std::vector<int> rallies; // the returns of each point's rally, the serve's bounce not counted
    // Points a modelled person lost by placement, by the ball's speed
    // across; and by either side, a person or a computer.
    int placed_at_speed[ARCADE_CEILING_SPEED + 1] = {};
    int placed_points = 0;
    std::vector<int> point_speeds = {}; // the ball's speed across as each point was lost
    // A computer's own misses, by why: a flight it misread, one out of its
    // reach after its reaction, and any other (its aim, an end it dared).
    int computer_missed[3] = {0, 0, 0};
};

// A flight toward a modelled person, watched for a point won by placement:
// after their reaction their paddle, at its 4 pixels a tick, could no
// longer reach the ball's line in time, and they judged it right.
struct FlightWatched {
    bool coming = false;
    int turned_at = 0;
    Arrival arrival{0, -1};
    int paddle_y = 0; // after their reaction
    bool misjudged = false;
};

// A side's reaction, and whether it has misjudged the flight coming: a
// person's misjudgement, or a computer's misread (its aim that far off).
static int reaction_of(const Agent& agent) {
    return agent.kind == Agent::person ? agent.modelled.model.reaction_ticks
                                       : agent.cpu.traits.reaction_ticks;
}

static bool misjudges(const Agent& agent) {
    return agent.kind == Agent::person ? agent.modelled.misjudged_by != 0
                                       : std::abs(agent.cpu.flight_error) >= MISREAD_MIN_PX;
}

static void watch_flight(FlightWatched& w, const Agent& agent, int side, const MatchState& s,
                         const GameAssets& a, int t) {
    const bool coming = ball_coming_toward(s.ball, side);
    if (coming && !w.coming) {
        w.turned_at = t;
        w.arrival = predict_arrival(s.ball, side, s, a);
        w.paddle_y = side == 1 ? s.p1.y : s.p2.y;
        w.misjudged = false;
    }
    w.coming = coming;
    if (coming && t == w.turned_at + reaction_of(agent)) {
        w.paddle_y = side == 1 ? s.p1.y : s.p2.y;
    }
    w.misjudged = w.misjudged || misjudges(agent);
}

static bool won_by_placement(const FlightWatched& w, const Agent& agent, int side,
                             const GameAssets& a) {
    if (w.misjudged || w.arrival.ticks < 0) {
        return false;
    }
    const BITMAP* paddle = side == 1 ? a.paddle1 : a.paddle2;
    const int distance = distance_to_touch(w.paddle_y, paddle->h, w.arrival.y, a.ball->h);
    const int step = 4;
    return (distance + step - 1) / step > w.arrival.ticks - reaction_of(agent);
}

// Silent: no cues and no pause after a point, so matches may run side by side.
static Result play_match(const Fixture& f, Agent& left, Agent& right) {
    MatchState s{};
    init_match(s, rules_played);
    TickEvents events;
    std::vector<int> rallies;
    int touches = 0, points = 0, last_dx = 0;
    int flights[2] = {0, 0};
    int last_x = s.ball.x;
    Result out{};
    FlightWatched watched[2];
    Agent* agents[2] = {&left, &right};
    for (int t = 0; t < GIVE_UP_TICKS; ++t) {
        const int scores_before[2] = {s.p1.score, s.p2.score};
        const PlayerInput p1 = decide(left, s, f.assets);
        const PlayerInput p2 = decide(right, s, f.assets);
        TickInput input{&p1, &p2};
        input.silent = &events;
        const int touches_before = events.hits;
        const int winner = play_tick(s, f.assets, input);
        touches += events.hits - touches_before;
        if (events.points != points) {
            points = events.points;
            rallies.push_back(std::max(0, touches - 1));
            touches = 0;
            out.point_speeds.push_back(std::abs(last_dx));
        }
        for (int side = 1; side <= 2; ++side) {
            const Agent& agent = *agents[side - 1];
            if (agent.kind == Agent::beginner) {
                continue;
            }
            const int other_score = side == 1 ? s.p2.score : s.p1.score;
            const bool missed = other_score != scores_before[2 - side];
            const bool placed =
                missed && won_by_placement(watched[side - 1], agent, side, f.assets);
            if (placed) {
                ++out.placed_points;
                if (agent.kind == Agent::person) {
                    ++out.placed_at_speed[std::min(ARCADE_CEILING_SPEED, std::abs(last_dx))];
                }
            }
            if (missed && agent.kind == Agent::computer) {
                ++out.computer_missed[watched[side - 1].misjudged ? 0 : placed ? 1 : 2];
            }
            watch_flight(watched[side - 1], agent, side, s, f.assets, t);
        }
        last_dx = s.ball.dx != 0 ? s.ball.dx : last_dx;
        // Every flight crosses the middle once; a ball knocked about inside
        // a paddle turns many times but never crosses.
        if ((last_x < FIELD_MIDDLE_X) != (s.ball.x < FIELD_MIDDLE_X)) {
            ++flights[s.ball.x < FIELD_MIDDLE_X ? 0 : 1];
        }
        last_x = s.ball.x;
        if (winner != 0) {
            out.winner = winner;
            out.ticks = t + 1;
            break;
        }
        out.ticks = t + 1;
    }
    out.scores[0] = s.p1.score;
    out.scores[1] = s.p2.score;
    out.flights[0] = flights[0];
    out.flights[1] = flights[1];
    out.rallies = rallies;
    return out;
}

// `a` against `b`, each on either side for half the matches. Warmed up: `b`
// first plays a match of its own against `a` (other seeds, the same sides),
// and the measured match starts from what it learnt there.
struct Pairing {
    MakeAgent a, b;
    bool warmed_up = false;
    double a_won_percent = 0;
    double loser_mean_score = 0;
    double mean_minutes = 0, longest_minutes = 0;
    int unended = 0;
    int over_ten_minutes = 0;                          // of play, or never ended
    double a_misses_percent = 0, b_misses_percent = 0; // of the flights toward each
    std::vector<int> rallies = {};                     // every point's returns
    std::vector<int> point_speeds = {};
    long placed_points = 0;
    long computer_missed[3] = {0, 0, 0}; // b's, by why (Result::computer_missed)
    long a_points_lost = 0;
    long placed_at_speed[ARCADE_CEILING_SPEED + 1] = {}; // of a's lost points
};

static void play_pairing(const Fixture& f, int matches, Pairing& p) {
    int won = 0, longest = 0;
    double loser_total = 0, ticks_total = 0;
    long flights[2] = {0, 0}, misses[2] = {0, 0}; // a, b
    for (int m = 0; m < matches; ++m) {
        const uint64_t seed = 1000 + static_cast<uint64_t>(m) * 2;
        const bool a_left = m % 2 == 0;
        AutoMemory learnt{};
        if (p.warmed_up) {
            const uint64_t first = seed + 1000000;
            Agent pa = p.a(a_left ? 1 : 2, first, {});
            Agent pb = p.b(a_left ? 2 : 1, first + 1, {});
            if (a_left) {
                play_match(f, pa, pb);
            } else {
                play_match(f, pb, pa);
            }
            learnt = what_auto_learnt(pb.cpu);
        }
        Agent pa = p.a(a_left ? 1 : 2, seed, {}), pb = p.b(a_left ? 2 : 1, seed + 1, learnt);
        const Result r = a_left ? play_match(f, pa, pb) : play_match(f, pb, pa);
        won += r.winner == (a_left ? 1 : 2);
        p.unended += r.winner == 0;
        p.over_ten_minutes += r.ticks > 10 * TICKS_PER_MINUTE;
        p.rallies.insert(p.rallies.end(), r.rallies.begin(), r.rallies.end());
        p.point_speeds.insert(p.point_speeds.end(), r.point_speeds.begin(), r.point_speeds.end());
        loser_total += std::min(r.scores[0], r.scores[1]);
        ticks_total += r.ticks;
        longest = std::max(longest, r.ticks);
        const int a = a_left ? 0 : 1; // a's side, less one
        flights[0] += r.flights[a];
        flights[1] += r.flights[1 - a];
        misses[0] += r.scores[1 - a]; // a point is a flight the other side missed
        misses[1] += r.scores[a];
        p.a_points_lost += r.scores[1 - a];
        p.placed_points += r.placed_points;
        for (int k = 0; k < 3; ++k) {
            p.computer_missed[k] += r.computer_missed[k];
        }
        for (int v = 0; v <= ARCADE_CEILING_SPEED; ++v) {
            p.placed_at_speed[v] += r.placed_at_speed[v];
        }
    }
    p.a_misses_percent = 100.0 * double(misses[0]) / double(std::max(1L, flights[0]));
    p.b_misses_percent = 100.0 * double(misses[1]) / double(std::max(1L, flights[1]));
    p.a_won_percent = 100.0 * won / matches;
    p.loser_mean_score = loser_total / matches;
    p.mean_minutes = ticks_total / matches / TICKS_PER_MINUTE;
    p.longest_minutes = double(longest) / TICKS_PER_MINUTE;
}

// Every pairing, on as many threads as the machine has cores.
static void play_all(const Fixture& f, int matches, std::vector<Pairing>& pairings) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (size_t i = t; i < pairings.size(); i += threads) {
                play_pairing(f, matches, pairings[i]);
            }
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
}

// The columns of the ladder's tables: the fixed levels, and auto as a new
// player meets it and as it plays them after a first match.
struct Column {
    const char* name;
    Level level;
    bool warmed_up;
};
static const Column COLUMNS[] = {
    {"easy", Level::easy, false},
    {"normal", Level::normal, false},
    {"hard", Level::hard, false},
    {"master", Level::master, false},
    {"auto, fresh", Level::automatic, false},
    {"auto, after a match", Level::automatic, true},
};
static const int COLUMN_COUNT = sizeof COLUMNS / sizeof COLUMNS[0];
static const int AUTO_FRESH = 4, AUTO_WARM = 5, MASTER = 3;

static PersonModel with_reaction(PersonModel model, int change_ticks) {
    model.reaction_ticks += change_ticks;
    return model;
}

static void print_head(const char* first) {
    std::printf("| %s |", first);
    for (const Column& c : COLUMNS) {
        std::printf(" vs %s |", c.name);
    }
    std::printf("\n|---|");
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        std::printf("---|");
    }
    std::printf("\n");
}

// Of the points the pairing played, those lost by placement, by either side.
static double placed_percent(const Pairing& p) {
    return 100.0 * double(p.placed_points) / double(std::max<size_t>(1, p.point_speeds.size()));
}

// Whether a figure lies within its goal, for the lines that say so.
static const char* met(bool ok) {
    return ok ? "met" : "NOT MET";
}

static double over_ten_percent(const Pairing& p, int matches) {
    return 100.0 * p.over_ten_minutes / matches;
}

static int median(std::vector<int> v) {
    if (v.empty()) {
        return 0;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The worst of a figure over the variants of the people a goal names, and
// who that was.
struct Worst {
    double value;
    std::string who;
};
static void keep_if_worse(Worst& w, double value, bool higher_is_worse, const PersonModel& m) {
    if (w.who.empty() || (higher_is_worse ? value > w.value : value < w.value)) {
        w.value = value;
        w.who = std::string(m.name) + ", " + variant_name(m.variant);
    }
}

// Each goal with a person in it, held to every variant of that person
// (modelled_person.h), the worst printed beside it.
static void print_variant_goals(const Fixture& f, int matches, const PersonModel& steady,
                                const PersonModel& aiming) {
    std::vector<PersonModel> rungs(LADDER, LADDER + LADDER_RUNGS);
    rungs.push_back(steady);
    rungs.push_back(aiming);
    std::vector<PersonModel> people;
    for (const PersonModel& m : rungs) {
        for (PersonVariant v : ALL_VARIANTS) {
            people.push_back(variant_of(m, v));
        }
    }
    // Each person against auto fresh, auto after a match and master.
    std::vector<Pairing> all;
    for (const PersonModel& m : people) {
        Pairing fresh{person(m), computer_at(Level::automatic)};
        Pairing warm{person(m), computer_at(Level::automatic)};
        warm.warmed_up = true;
        Pairing master{person(m), computer_at(Level::master)};
        all.insert(all.end(), {fresh, warm, master});
    }
    play_all(f, matches, all);
    const auto steady_kind = [&](const PersonModel& m) {
        return std::string(m.name) == steady.name || std::string(m.name) == aiming.name;
    };
    std::printf("\nThe goals for every variant of the people they name (%d variants each: ",
                PERSON_VARIANTS);
    for (int v = 0; v < PERSON_VARIANTS; ++v) {
        std::printf("%s%s", variant_name(ALL_VARIANTS[v]), v + 1 < PERSON_VARIANTS ? ", " : "");
    }
    std::printf("), the worst beside each:\n\n");
    if (rules_played == Rules::arcade) {
        Worst wins{0, ""}, misses{0, ""}, low{0, ""}, high{0, ""}, loser{0, ""};
        for (size_t i = 0; i < people.size(); ++i) {
            const PersonModel& m = people[i];
            const Pairing& warm = all[i * 3 + 1];
            const Pairing& master = all[i * 3 + 2];
            if (steady_kind(m)) {
                keep_if_worse(wins, master.a_won_percent, true, m);
                if (!m.aims) {
                    keep_if_worse(misses, master.b_misses_percent, true, m);
                }
            }
            keep_if_worse(low, warm.a_won_percent, false, m);
            keep_if_worse(high, warm.a_won_percent, true, m);
            keep_if_worse(loser, warm.loser_mean_score, false, m);
        }
        std::printf("arcade: master against every variant of the steady expert and of the aiming "
                    "one: the person wins at most %.1f %% (%s; goal at most 50 %%): %s\n",
                    wins.value, wins.who.c_str(), met(wins.value <= 50));
        std::printf("arcade: every variant of each rung and steady expert against auto after a "
                    "match: the person wins %.0f %% (%s) to %.0f %% (%s), the loser's mean at "
                    "least %.1f (%s) (goal 40-60 %%, at least 6): %s\n",
                    low.value, low.who.c_str(), high.value, high.who.c_str(), loser.value,
                    loser.who.c_str(),
                    met(low.value >= 40 && high.value <= 60 && loser.value >= 6));
        std::printf("arcade: master's own misses against each variant of the steady expert: at "
                    "most %.1f %% of the flights toward it (%s; goal at most 3 %%): %s\n",
                    misses.value, misses.who.c_str(), met(misses.value <= 3));
        // Why master missed, against the steady expert as the rung.
        const Pairing& rung_master = all[(LADDER_RUNGS * PERSON_VARIANTS) * 3 + 2];
        const long all_missed =
            std::max(1L, rung_master.computer_missed[0] + rung_master.computer_missed[1] +
                             rung_master.computer_missed[2]);
        std::printf("arcade: why master missed against the steady expert: misread %.0f %%, out of "
                    "its reach after its reaction %.0f %%, neither (its aim, an end dared) %.0f %% "
                    "(reported)\n",
                    100.0 * double(rung_master.computer_missed[0]) / double(all_missed),
                    100.0 * double(rung_master.computer_missed[1]) / double(all_missed),
                    100.0 * double(rung_master.computer_missed[2]) / double(all_missed));
        return;
    }
    const size_t BEGINNER = 3;
    Worst low{0, ""}, high{0, ""}, long_ones{0, ""};
    for (size_t i = 0; i < people.size(); ++i) {
        const PersonModel& m = people[i];
        const bool young = i / PERSON_VARIANTS <= BEGINNER;
        for (size_t k : {0u, 1u}) {
            const Pairing& p = all[i * 3 + k];
            if (young) {
                keep_if_worse(low, p.a_won_percent, false, m);
                keep_if_worse(high, p.a_won_percent, true, m);
            }
            keep_if_worse(long_ones, over_ten_percent(p, matches), true, m);
        }
    }
    std::printf("classic: every variant of child to beginner against auto, fresh and after a "
                "match: the person wins %.0f %% (%s) to %.0f %% (%s) (goal 35-65 %%): %s\n",
                low.value, low.who.c_str(), high.value, high.who.c_str(),
                met(low.value >= 35 && high.value <= 65));
    std::printf("classic: matches past 10 minutes of play, any variant, fresh or after a match: "
                "at most %.1f %% (%s; goal at most 5 %%): %s\n",
                long_ones.value, long_ones.who.c_str(), met(long_ones.value <= 5));
}

int main(int argc, char** argv) {
    const int matches = argc > 1 ? std::max(2, std::atoi(argv[1])) : 300;
    if (argc > 2 && !rules_from_option_name(argv[2], rules_played)) {
        std::fprintf(stderr, "computer_sim [MATCHES [classic|arcade]]\n");
        return 2;
    }
    std::printf("The %s rules.\n\n", rules_option_name(rules_played));
    Fixture f;

    // The ladder against each column, with one step of reaction time either
    // way: rung r, column c, change k at [(r * COLUMN_COUNT + c) * 3 + k].
    std::vector<Pairing> ladder;
    for (const PersonModel& model : LADDER) {
        for (const Column& column : COLUMNS) {
            for (int change : {0, -REACTION_STEP_TICKS, REACTION_STEP_TICKS}) {
                Pairing p{person(with_reaction(model, change)), computer_at(column.level)};
                p.warmed_up = column.warmed_up;
                ladder.push_back(p);
            }
        }
    }
    std::vector<Pairing> others = {
        {computer_at(Level::hard), computer_at(Level::normal)},
        {computer_at(Level::normal), computer_at(Level::easy)},
        {computer_at(Level::master), computer_at(Level::hard)},
        {scripted_beginner(), computer_at(Level::easy)},
        {scripted_beginner(), computer_at(Level::hard)},
        {computer_at(Level::easy, true), computer_at(Level::easy, true)},
        {computer_at(Level::normal, true), computer_at(Level::normal, true)},
        {computer_at(Level::hard, true), computer_at(Level::hard, true)},
        {computer_at(Level::master, true), computer_at(Level::master, true)},
    };
    // Each model against itself, for the length of its rallies; and each
    // anchor of auto's scale against the model it is meant to be even for
    // (the floor a child, the levels as their comments say, the ceiling the
    // expert), for how often it misses there.
    // Beside the ladder (not a rung of it): a steadier expert, who misjudges
    // one flight in a hundred, and the same person aiming at the second
    // segment from an end; each against auto (fresh, and after a match),
    // whose matches must still end, and against master.
    const PersonModel steady{"steady expert", 15, 10, 2};
    const PersonModel aiming{"aiming steady expert", 15, 10, 2, true};
    const PersonModel beside[] = {steady, aiming};
    const int BESIDE = 2;
    // [b * 3 + 0] auto fresh, [b * 3 + 1] auto after a match, [b * 3 + 2] master.
    std::vector<Pairing> steadiest;
    for (const PersonModel& model : beside) {
        Pairing fresh{person(model), computer_at(Level::automatic)};
        Pairing warm{person(model), computer_at(Level::automatic)};
        warm.warmed_up = true;
        Pairing master{person(model), computer_at(Level::master)};
        steadiest.insert(steadiest.end(), {fresh, warm, master});
    }
    play_all(f, matches, steadiest);
    std::vector<Pairing> equals;
    for (const PersonModel& model : LADDER) {
        equals.push_back(Pairing{person(model), person(model)});
    }
    const int anchors = 6;
    // Rungs of the ladder; the ceiling by the arcade rules the steady expert
    // beside it, whom auto must be able to meet there.
    const int even_for[anchors] = {0, 1, 3, 5, 6, 6};
    for (int i = 0; i < anchors; ++i) {
        const LevelTraits t = traits_at_skill(i * SKILL_MAX / (anchors - 1), rules_played);
        const bool steadier = i == anchors - 1 && rules_played == Rules::arcade;
        const PersonModel& model = steadier ? steady : LADDER[even_for[i]];
        equals.push_back(Pairing{person(model), computer_with(t)});
    }
    play_all(f, matches, ladder);
    play_all(f, matches, others);
    play_all(f, matches, equals);
    auto at = [&](int rung, int column, int change) -> const Pairing& {
        return ladder[(rung * COLUMN_COUNT + column) * 3 + change];
    };

    std::printf("The person's share of %d matches a pairing (sides alternating), and the "
                "loser's mean score:\n\n",
                matches);
    print_head("model (reaction, misjudged flights, stops within)");
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        const PersonModel& m = LADDER[r];
        std::printf("| %s (%d ms, %.0f %%, %d px) |", m.name, m.reaction_ticks * 10,
                    m.misjudged_per_mille / 10.0, m.stop_off_px);
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            std::printf(" wins %.0f %% (loser %.1f) |", at(r, c, 0).a_won_percent,
                        at(r, c, 0).loser_mean_score);
        }
        std::printf("\n");
    }
    std::printf("\nThe same with the reaction %d ms quicker / as above / %d ms slower:\n\n",
                REACTION_STEP_TICKS * 10, REACTION_STEP_TICKS * 10);
    print_head("model");
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        std::printf("| %s |", LADDER[r].name);
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            std::printf(" %.0f / %.0f / %.0f %% |", at(r, c, 1).a_won_percent,
                        at(r, c, 0).a_won_percent, at(r, c, 2).a_won_percent);
        }
        std::printf("\n");
    }
    std::printf("\nFlights missed, of those toward each side, the person's / the level's:\n\n");
    print_head("model");
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        std::printf("| %s |", LADDER[r].name);
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            std::printf(" %.1f / %.1f %% |", at(r, c, 0).a_misses_percent,
                        at(r, c, 0).b_misses_percent);
        }
        std::printf("\n");
    }
    std::printf("\nThe longest match of each column, minutes of game time (mean in brackets):\n\n");
    print_head("model");
    double longest = 0;
    int unended = 0;
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        std::printf("| %s |", LADDER[r].name);
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            const Pairing& p = at(r, c, 0);
            std::printf(" %.1f (%.1f) |", p.longest_minutes, p.mean_minutes);
            longest = std::max(longest, p.longest_minutes);
            unended += p.unended;
        }
        std::printf("\n");
    }

    // The goals, rung by rung.
    std::printf("\n");
    bool warm_ok = true, fresh_ok = true;
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        const Pairing& warm = at(r, AUTO_WARM, 0);
        const Pairing& fresh = at(r, AUTO_FRESH, 0);
        warm_ok = warm_ok && warm.a_won_percent >= 40 && warm.a_won_percent <= 60 &&
                  warm.loser_mean_score >= 7;
        fresh_ok = fresh_ok && fresh.a_won_percent >= 35 && fresh.a_won_percent <= 65 &&
                   fresh.loser_mean_score >= 6;
    }
    std::printf("auto after a match: every rung wins 40-60 %% and the loser scores at least 7: "
                "%s\n",
                met(warm_ok));
    std::printf("auto fresh: every rung wins 35-65 %% and the loser scores at least 6: %s\n",
                met(fresh_ok));
    const Pairing& expert = at(LADDER_RUNGS - 1, MASTER, 0);
    std::printf("%s against master: wins %.1f %% (goal 30-70 %%): %s\n",
                LADDER[LADDER_RUNGS - 1].name, expert.a_won_percent,
                met(expert.a_won_percent >= 30 && expert.a_won_percent <= 70));
    std::printf("longest match against any level: %.1f min of game time, %d never ended (goal "
                "at most 10 min): %s\n",
                longest, unended, met(longest <= 10 && unended == 0));
    std::printf("\nFlights missed by easy, normal, hard, master against the first-timer, "
                "beginner, practised, expert: %.1f, %.1f, %.1f, %.1f %%\n",
                at(1, 0, 0).b_misses_percent, at(3, 1, 0).b_misses_percent,
                at(5, 2, 0).b_misses_percent, at(6, 3, 0).b_misses_percent);
    std::printf("hard beats normal: %.1f %% (goal at least 75 %%)\n", others[0].a_won_percent);
    std::printf("normal beats easy: %.1f %% (goal at least 75 %%)\n", others[1].a_won_percent);
    std::printf("master beats hard: %.1f %% (reported)\n", others[2].a_won_percent);
    std::printf("scripted beginner (no prediction) beats easy: %.1f %% (reported)\n",
                others[3].a_won_percent);
    std::printf("scripted beginner (no prediction) beats hard: %.1f %% (goal at most 10 %%)\n",
                others[4].a_won_percent);
    double worst_over_ten = 0, worst_over_ten_auto = 0;
    for (const Pairing& p : ladder) {
        worst_over_ten = std::max(worst_over_ten, over_ten_percent(p, matches));
    }
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        for (int c : {AUTO_FRESH, AUTO_WARM}) {
            worst_over_ten_auto =
                std::max(worst_over_ten_auto, over_ten_percent(at(r, c, 0), matches));
        }
    }
    std::printf("matches over 10 min of play, any pairing of the ladder: at most %.1f %%; against "
                "auto: at most %.1f %%\n",
                worst_over_ten, worst_over_ten_auto);
    std::printf("returns in a rally, median, each model against itself:");
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        std::printf(" %s %d%s", LADDER[r].name, median(equals[static_cast<size_t>(r)].rallies),
                    r + 1 < LADDER_RUNGS ? "," : "\n");
    }
    std::printf("auto's anchors against the models they are even for, misses per mille of the "
                "flights toward them:");
    for (int i = 0; i < anchors; ++i) {
        const Pairing& p = equals[static_cast<size_t>(LADDER_RUNGS + i)];
        std::printf(" %.0f", 10.0 * p.b_misses_percent);
    }
    std::printf("\n");
    for (int b = 0; b < BESIDE; ++b) {
        const Pairing* p = &steadiest[static_cast<size_t>(b * 3)];
        std::printf("%s (%d ms, %.0f %%) against auto, fresh / after a match / master: wins %.0f "
                    "/ %.0f / %.0f %%, loser %.1f / %.1f / %.1f, over 10 min of play %.1f / %.1f "
                    "/ %.1f %%\n",
                    beside[b].name, beside[b].reaction_ticks * 10,
                    beside[b].misjudged_per_mille / 10.0, p[0].a_won_percent, p[1].a_won_percent,
                    p[2].a_won_percent, p[0].loser_mean_score, p[1].loser_mean_score,
                    p[2].loser_mean_score, over_ten_percent(p[0], matches),
                    over_ten_percent(p[1], matches), over_ten_percent(p[2], matches));
    }
    bool arcade_warm_ok = true;
    for (int r = 0; r < LADDER_RUNGS; ++r) {
        const Pairing& warm = at(r, AUTO_WARM, 0);
        arcade_warm_ok = arcade_warm_ok && warm.a_won_percent >= 40 && warm.a_won_percent <= 60 &&
                         warm.loser_mean_score >= 6;
    }
    std::printf("auto after a match: every rung wins 40-60 %% and the loser scores at least 6: "
                "%s\n",
                met(arcade_warm_ok));
    const char* demo_names[] = {"easy", "normal", "hard", "master"};
    for (int l = 0; l < 4; ++l) {
        const Pairing& demo = others[5 + l];
        std::printf("demo at %s: longest %.1f min, mean %.1f min of game time, %d never ended, "
                    "returns in a rally median %d, the ball's speed as a point ends median %d, "
                    "points ended by placement %.0f %% (goal at most 10 min)\n",
                    demo_names[l], demo.longest_minutes, demo.mean_minutes, demo.unended,
                    median(demo.rallies), median(demo.point_speeds), placed_percent(demo));
    }

    // The goals of the set of rules played, each met or not.
    std::printf("\nThe goals by the %s rules:\n\n", rules_option_name(rules_played));
    double worst_over_ten_any = 0;
    for (const std::vector<Pairing>* group : {&ladder, &others, &steadiest}) {
        for (const Pairing& p : *group) {
            worst_over_ten_any = std::max(worst_over_ten_any, over_ten_percent(p, matches));
        }
    }
    if (rules_played == Rules::arcade) {
        const Pairing& steady_master = steadiest[2];
        const Pairing& aiming_master = steadiest[5];
        std::printf("arcade: master against the steady expert / the aiming steady expert: the "
                    "person wins %.1f / %.1f %% (goal at most 50 %%): %s\n",
                    steady_master.a_won_percent, aiming_master.a_won_percent,
                    met(steady_master.a_won_percent <= 50 && aiming_master.a_won_percent <= 50));
        std::printf("arcade: master against the ladder's expert: the person wins %.1f %% (goal "
                    "20-50 %%): %s\n",
                    expert.a_won_percent,
                    met(expert.a_won_percent >= 20 && expert.a_won_percent <= 50));
        double lowest = 100, highest = 0, loser = 10;
        std::vector<const Pairing*> warm;
        for (int r = 0; r < LADDER_RUNGS; ++r) {
            warm.push_back(&at(r, AUTO_WARM, 0));
        }
        warm.push_back(&steadiest[1]);
        warm.push_back(&steadiest[4]);
        for (const Pairing* p : warm) {
            lowest = std::min(lowest, p->a_won_percent);
            highest = std::max(highest, p->a_won_percent);
            loser = std::min(loser, p->loser_mean_score);
        }
        std::printf("arcade: every rung and both steady experts against auto after a match: the "
                    "person wins %.0f-%.0f %%, the loser's mean at least %.1f (goal 40-60 %%, at "
                    "least 6): %s\n",
                    lowest, highest, loser, met(lowest >= 40 && highest <= 60 && loser >= 6));
        long placed = 0;
        for (long n : steady_master.placed_at_speed) {
            placed += n;
        }
        std::printf("arcade: master's points won by placement against the steady expert: %ld of "
                    "%ld (%.0f %%), by the ball's speed across:",
                    placed, steady_master.a_points_lost,
                    100.0 * double(placed) / double(std::max(1L, steady_master.a_points_lost)));
        for (int v = SERVE_SPEED; v <= ARCADE_CEILING_SPEED; ++v) {
            std::printf(" %d: %ld%s", v, steady_master.placed_at_speed[v],
                        v < ARCADE_CEILING_SPEED ? "," : " (reported)\n");
        }
        std::printf("arcade: matches over 10 minutes of play, any pairing: at most %.1f %% (goal "
                    "at most 1 %%): %s\n",
                    worst_over_ten_any, met(worst_over_ten_any <= 1));
        const double order[3] = {others[2].a_won_percent, others[0].a_won_percent,
                                 others[1].a_won_percent};
        std::printf("arcade: the levels in order: master beats hard %.1f %%, hard beats normal "
                    "%.1f %%, normal beats easy %.1f %% (goal at least 75 %% each): %s\n",
                    order[0], order[1], order[2],
                    met(order[0] >= 75 && order[1] >= 75 && order[2] >= 75));
    } else {
        const int PRACTISED = 5;
        double lowest = 100, highest = 0;
        for (int r = 0; r <= PRACTISED; ++r) {
            for (int c : {AUTO_FRESH, AUTO_WARM}) {
                lowest = std::min(lowest, at(r, c, 0).a_won_percent);
                highest = std::max(highest, at(r, c, 0).a_won_percent);
            }
        }
        std::printf("classic: child to practised against auto, fresh and after a match: the "
                    "person wins %.0f-%.0f %% (goal 35-65 %%): %s\n",
                    lowest, highest, met(lowest >= 35 && highest <= 65));
        double worst = worst_over_ten_auto;
        for (int i : {0, 1, 3, 4}) {
            worst = std::max(worst, over_ten_percent(steadiest[static_cast<size_t>(i)], matches));
        }
        std::printf("classic: matches against auto over 10 minutes of play, any rung or steady "
                    "expert, fresh or after a match: at most %.1f %% (goal at most 5 %%): %s\n",
                    worst, met(worst <= 5));
    }
    print_variant_goals(f, matches, steady, aiming);
    return 0;
}
