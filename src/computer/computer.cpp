// The computer player. It predicts where the ball will reach its edge and
// moves its paddle there, late by its reaction and off by its aim, and
// serves after a pause; it reads nothing a person could not see.
#include "computer.h"

#include "arcade.h"
#include "auto_pace.h"
#include "return_aim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

static const int MAX_FLIGHT_TICKS = 1000; // a ball crosses the field in about 120
static const int DEAD_ZONE_PX = 3;        // close enough: the paddle moves 4 at a time
static const int FIELD_CENTRE_Y = 240;
static const int MISREAD_MAX_PX = 160;
static const int TIRING_PX = 6;            // a demo: added to the aim error with each return
static const int ARCADE_FRESH_RETURNS = 6; // arcade: its first 7 returns of a rally untired
// Automatic: what it assumes of a person it has not yet seen play. By the
// arcade rules a steady player's rate of misses (one in twenty flights),
// worth as much as two flights seen (counted in tenths): someone weaker
// shows it within a few flights, since they miss; someone steady would
// take many flights to show it, and a fresh computer that started weaker
// gave them the first points of every match. By the classic rules no
// misses at all, worth one flight: it starts at the ceiling the long
// matches leave it (below), and a child's first misses bring it down
// within a flight or two, where the heavier prior cost a child the first
// points (they won 32 % of their matches with it, against a fresh auto).
struct Prior {
    int tenth_misses, tenth_flights;
};
static Prior prior_for(Rules rules) {
    return rules == Rules::classic ? Prior{0, 10} : Prior{1, 20};
}
// And for each point the person leads by, a step better (worse for each it
// trails by). By the arcade rules a bigger step: there a person's misses
// tell less of the match, since how a person places the ball, or reaches
// what is placed, changes how often the computer misses too.
static const int LEAD_SKILL = 50;
static const int ARCADE_LEAD_SKILL = 160;
// By the classic rules the ceiling is judged from the person's misses with
// a prior of one miss in ten flights, worth ten flights: until it has seen
// enough of a steady person it does not hold the computer down, and a
// practised player's first flights without a miss do not cap it for the
// match (they won two matches in three against a fresh auto when it did).
static const int CEILING_PRIOR_MISSES = 1;
static const int CEILING_PRIOR_FLIGHTS = 10;
static const int FIELD_MIDDLE_X = 320;
// While it places a return it weighs it again this often.
static const int LOOK_AGAIN_TICKS = 10;

// Each level is an even match for one kind of player, measured against
// modelled people by bench/computer_sim: easy for someone who has never
// played (who misses about 37 % of the flights), normal for a beginner
// (16 %), hard for a steady, practised player (6 %), master for an expert
// (4 %). The aim errors stay within what the paddle forgives (80 + 15
// pixels, less the dead zone), so the misreads alone make the misses.
LevelTraits level_traits(Level level) {
    switch (level) {
    case Level::easy:
        return LevelTraits{45, 40, 380, 0};
    case Level::normal:
    case Level::automatic: // starts near normal
        return LevelTraits{28, 25, 152, 10};
    case Level::master:
        return LevelTraits{15, 10, 48, MAX_FLIGHT_TICKS};
    case Level::hard:
    default:
        return LevelTraits{18, 15, 62, MAX_FLIGHT_TICKS};
    }
}

// The scale's anchors, evenly spread: the floor, the four fixed levels in
// order of strength, the ceiling.
static const int ANCHORS = 6;
static const int ANCHOR_STEP = SKILL_MAX / (ANCHORS - 1);

// The ends of auto's scale, beyond the fixed levels: below easy a computer
// that misses most flights sent to it, for a child or someone's very first
// match; above master one with an expert's reaction and aim that still
// misreads a flight in a hundred or so, so a person can win points from it.
static const LevelTraits SKILL_FLOOR{45, 40, 800, 0};
static const LevelTraits SKILL_CEILING{12, 6, 12, MAX_FLIGHT_TICKS};
// By the arcade rules the levels also place their returns: easy seldom,
// master nearly always. A placed return at the rally's top speeds is a
// point, so their misses come from play there: a reaction, a reach, an aim
// a little off, and the ends of the paddle, which master dares only where
// a flatter return would not beat what it has learnt of the person's reach
// (return_aim.h). Master has a quick reaction (80 ms) and an aim within 16
// pixels, so that its own misses stay under one flight in thirty and the
// match is the person's to lose; it misreads one flight in 170. Auto's
// scale there runs from a floor that never places a return to a ceiling
// past master that places every one.
static const LevelTraits ARCADE_LEVELS[ANCHORS] = {
    {50, 40, 850, 0, 0, 0},                  // the floor
    {45, 40, 330, 0, 100, 0},                // easy
    {28, 30, 120, 10, 400, 5},               // normal
    {18, 26, 50, MAX_FLIGHT_TICKS, 750, 12}, // hard
    {8, 16, 6, MAX_FLIGHT_TICKS, 950, 20},   // master
    {6, 12, 2, MAX_FLIGHT_TICKS, 1000, 14},  // the ceiling
};
// The anchors' misses by the arcade rules, per mille (see misses_at_anchor):
// near what each misses against the model it is meant to be even for
// (bench/computer_sim prints those: 839 399 159 88 27 13), and set so that
// auto after a match is even for every rung of the ladder and for the
// steady experts beside it, in each of their variants.
static const int ARCADE_ANCHOR_MISSES[ANCHORS] = {820, 390, 162, 96, 30, 15};

static LevelTraits anchor(int i, Rules rules = Rules::classic) {
    if (rules == Rules::arcade) {
        return ARCADE_LEVELS[std::max(0, std::min(ANCHORS - 1, i))];
    }
    switch (i) {
    case 0:
        return SKILL_FLOOR;
    case 1:
        return level_traits(Level::easy);
    case 2:
        return level_traits(Level::normal);
    case 3:
        return level_traits(Level::hard);
    case 4:
        return level_traits(Level::master);
    default:
        return SKILL_CEILING;
    }
}

int skill_of_level(Level level) {
    switch (level) {
    case Level::easy:
        return ANCHOR_STEP;
    case Level::hard:
        return 3 * ANCHOR_STEP;
    case Level::master:
        return 4 * ANCHOR_STEP;
    default:
        return 2 * ANCHOR_STEP;
    }
}

LevelTraits level_traits(Level level, Rules rules) {
    if (rules == Rules::arcade) {
        return anchor(skill_of_level(level) / ANCHOR_STEP, rules);
    }
    return level_traits(level);
}

// How often each anchor misses, per mille of the flights sent toward it.
// By the classic rules that is its misreads and nothing else (the aim
// errors stay within what the paddle forgives); by the arcade rules the
// speed and the steep returns add misses of their own, measured with
// bench/computer_sim (each anchor against the modelled player it is meant
// to be an even match for).
static int misses_at_anchor(int i, Rules rules) {
    return rules == Rules::classic ? anchor(i).misread_per_mille : ARCADE_ANCHOR_MISSES[i];
}

static int between(int a, int b, int part, int whole) {
    return a + (b - a) * part / whole;
}

LevelTraits traits_at_skill(int skill, Rules rules) {
    skill = std::max(0, std::min(SKILL_MAX, skill));
    const int i = std::min(ANCHORS - 2, skill / ANCHOR_STEP);
    const LevelTraits a = anchor(i, rules), b = anchor(i + 1, rules);
    const int part = skill - i * ANCHOR_STEP;
    return LevelTraits{between(a.reaction_ticks, b.reaction_ticks, part, ANCHOR_STEP),
                       between(a.aim_error_px, b.aim_error_px, part, ANCHOR_STEP),
                       between(a.misread_per_mille, b.misread_per_mille, part, ANCHOR_STEP),
                       between(a.chase_past_ticks, b.chase_past_ticks, part, ANCHOR_STEP),
                       between(a.places_per_mille, b.places_per_mille, part, ANCHOR_STEP),
                       between(a.dares_px, b.dares_px, part, ANCHOR_STEP)};
}

AutoMemory checked_memory(int misses, int flights) {
    if (flights < 0 || flights > AUTO_MEMORY_MAX_FLIGHTS || misses < 0 || misses > flights) {
        return AutoMemory{};
    }
    return AutoMemory{misses, flights};
}

AutoMemory what_auto_learnt(const ComputerPlayer& cpu) {
    long misses = cpu.learnt.misses + cpu.scores_seen[0];
    long flights = cpu.learnt.flights + cpu.flights_sent;
    misses = std::min(misses, flights); // a point is always a flight missed
    // Halved while over the bound: the older matches count for less.
    while (flights > AUTO_MEMORY_MAX_FLIGHTS) {
        misses = (misses + 1) / 2;
        flights = (flights + 1) / 2;
    }
    AutoMemory out{static_cast<int>(misses), static_cast<int>(flights)};
    out.reach = cpu.reach;
    return out;
}

static int skill_missing_as_often(int misses_per_mille, Rules rules);
static int skill_for(const AutoMemory& learnt, int misses, int flights, int lead, Rules rules);

// Automatic: plays at what it learnt at the last point, less its pace.
static void play_at_pace(ComputerPlayer& cpu) {
    cpu.skill = std::max(0, cpu.learnt_skill - pace_skill(cpu.ticks_played, cpu.scores_seen[0],
                                                          cpu.scores_seen[1], cpu.rules));
    cpu.traits = traits_at_skill(cpu.skill, cpu.rules);
}

void init_computer(ComputerPlayer& cpu, int side, Level level, uint64_t seed, AutoMemory learnt) {
    cpu = ComputerPlayer{};
    cpu.side = side;
    cpu.level = level;
    cpu.adapts = level == Level::automatic;
    cpu.learns_reach = level == Level::automatic || level == Level::master;
    if (cpu.adapts) {
        cpu.learnt = checked_memory(learnt.misses, learnt.flights);
        cpu.learnt.reach = checked_reach(learnt.reach);
        cpu.reach = cpu.learnt.reach;
        cpu.learnt_skill = skill_for(cpu.learnt, 0, 0, 0, cpu.rules);
        play_at_pace(cpu);
    } else {
        cpu.skill = skill_of_level(level);
        cpu.traits = level_traits(level);
    }
    cpu.random = seed ? seed : 1; // xorshift has no way out of 0
}

uint64_t seed_from_clock() {
    return static_cast<uint64_t>(std::time(nullptr)) * 2654435761u ^
           static_cast<uint64_t>(getpid());
}

void let_computer_tire(ComputerPlayer& cpu) {
    cpu.tires = true;
}

// xorshift64*: small, fast and the same on every machine.
static uint64_t next_random(ComputerPlayer& cpu) {
    cpu.random ^= cpu.random >> 12;
    cpu.random ^= cpu.random << 25;
    cpu.random ^= cpu.random >> 27;
    return cpu.random * 2685821657736338717ULL;
}

static int random_between(ComputerPlayer& cpu, int lo, int hi) {
    return lo + static_cast<int>(next_random(cpu) % static_cast<uint64_t>(hi - lo + 1));
}

// The ball can touch the paddle of `side` once it lies within its columns.
static bool at_edge(const Ball& b, int side, const MatchState& s, const GameAssets& a) {
    if (side == 1) {
        return b.x <= s.p1.x + a.paddle1->w;
    }
    return b.x + a.ball->w > s.p2.x;
}

bool ball_coming_toward(const Ball& ball, int side) {
    return side == 1 ? ball.dx < 0 : ball.dx > 0;
}

Arrival predict_arrival(const Ball& ball, int side, const MatchState& state,
                        const GameAssets& assets) {
    if (!ball_coming_toward(ball, side)) {
        return Arrival{ball.y, -1};
    }
    Ball b = ball;
    int ticks = 0;
    // The rules' own order: move, then the walls look at where it is.
    while (!at_edge(b, side, state, assets) && ticks < MAX_FLIGHT_TICKS) {
        b.x += b.dx;
        b.y += b.dy;
        turn_at_walls(b, state.rules);
        ++ticks;
    }
    return Arrival{b.y, ticks};
}

// How much worse a demo's aim has grown in this rally. By the arcade
// rules it tires only after its first few returns, so that a demo's
// rallies reach the speeds where a placed return wins the point.
static int tired_px(const ComputerPlayer& cpu) {
    if (!cpu.tires) {
        return 0;
    }
    const int fresh = cpu.rules == Rules::arcade ? ARCADE_FRESH_RETURNS : 0;
    return TIRING_PX * std::max(0, cpu.returns - 1 - fresh);
}

// How far off its aim is this flight: the error drawn for it, and a
// demo's tiring.
static int aim_offset(const ComputerPlayer& cpu) {
    const int sign = cpu.flight_error < 0 ? -1 : 1;
    return cpu.flight_error + sign * tired_px(cpu);
}

// The paddle top that meets the ball `met` pixels below it (the paddle's
// centre where it places nothing), off by its aim.
static int aim_for(const ComputerPlayer& cpu, int ball_y, const GameAssets& assets, int met) {
    return paddle_top_meeting(ball_y, assets.ball->h, met) + aim_offset(cpu);
}

// The other paddle's top as it was `ago` ticks back, as far as it has seen.
static int other_paddle_ago(const ComputerPlayer& cpu, int ago) {
    const int at = std::max(0, cpu.ticks_seen - 1 - ago);
    return cpu.other_seen[at % OTHER_SEEN_TICKS];
}

// Over how many ticks it sees the other paddle move.
static const int MOVE_SEEN_TICKS = 4;

// By the arcade rules, where on its paddle to meet the coming ball: the
// return the other paddle, as it saw it a reaction ago, is least likely to
// reach. Its aim stays within what it surely hits, less what it dares.
static void plan_return(ComputerPlayer& cpu, const MatchState& state, const GameAssets& assets,
                        const Paddle& me) {
    const int ago = std::min(cpu.traits.reaction_ticks, OTHER_SEEN_TICKS - 1 - MOVE_SEEN_TICKS);
    const int seen = other_paddle_ago(cpu, ago);
    const Paddle& other = cpu.side == 1 ? state.p2 : state.p1;
    ReturnSituation s{};
    s.side = cpu.side;
    s.ball_x = cpu.arrival_x;
    s.ball_y = cpu.arrival_y;
    s.ticks_to_hit = std::max(0, cpu.ticks_to_arrive);
    s.returns_before = state.rally;
    s.my_y = me.y;
    s.my_step = me.step;
    s.offset_px = aim_offset(cpu);
    // A demo's tiring widens its aim, and it places its returns as surely
    // as its aim lets it.
    s.sure_margin_px = cpu.traits.aim_error_px + tired_px(cpu);
    s.margin_px = std::max(0, s.sure_margin_px + DEAD_ZONE_PX + me.step - cpu.traits.dares_px);
    s.other = OtherPaddleSeen{seen, ago, seen - other_paddle_ago(cpu, ago + MOVE_SEEN_TICKS),
                              MOVE_SEEN_TICKS};
    s.other_x = other.x;
    s.other_step = other.step;
    s.other_reach_px = reach_at(cpu.reach, arcade_return_speed(state.rally),
                                return_flight_ticks(s, assets), other.step);
    const int met = choose_return(s, assets);
    if (met >= 0) {
        cpu.planned = true;
        cpu.aim_met = met;
        cpu.target_y = aim_for(cpu, cpu.arrival_y, assets, met);
    }
}

// The skill whose misses come as often as the person's. Every misread is a
// miss and nothing else is (the aim errors stay within what the paddle
// forgives), so a skill misses as often as it misreads: the skill is where
// the misreads, along the scale's anchors, meet the person's rate; the
// floor at its rate or above, the ceiling at its or below.
static int skill_missing_as_often(int misses_per_mille, Rules rules) {
    for (int i = 0; i < ANCHORS - 1; ++i) {
        const int worse = misses_at_anchor(i, rules);
        const int better = misses_at_anchor(i + 1, rules);
        if (misses_per_mille >= worse) {
            return i * ANCHOR_STEP;
        }
        if (misses_per_mille > better) {
            return i * ANCHOR_STEP + ANCHOR_STEP * (worse - misses_per_mille) / (worse - better);
        }
    }
    return SKILL_MAX;
}

// The person's rate of misses so far, what was learnt before counted with
// this match, and a prior for a person not yet seen; then a step better for
// each point the person leads by.
static int skill_for(const AutoMemory& learnt, int misses, int flights, int lead, Rules rules) {
    const Prior prior = prior_for(rules);
    const int rate = 1000 * (10 * (learnt.misses + misses) + prior.tenth_misses) /
                     (10 * (learnt.flights + flights) + prior.tenth_flights);
    const int ceiling_rate = 1000 * (learnt.misses + misses + CEILING_PRIOR_MISSES) /
                             (learnt.flights + flights + CEILING_PRIOR_FLIGHTS);
    const int top = auto_top_skill(ceiling_rate, rules);
    return std::max(
        0, std::min(top, skill_missing_as_often(rate, rules) +
                             (rules == Rules::arcade ? ARCADE_LEAD_SKILL : LEAD_SKILL) * lead));
}

int person_skill(const AutoMemory& learnt, Rules rules) {
    if (learnt.flights <= 0) {
        return SKILL_MAX / 2;
    }
    return skill_missing_as_often(1000 * learnt.misses / learnt.flights, rules);
}

// The steadiest computer, in whole misses per mille, that still ends the
// matches of a person who misses `person` per mille: the more it misses
// the shorter the match, so it is found by halving.
static int fewest_misses_ending_matches(int person) {
    const double a = person / 1000.0;
    int lo = 0, hi = 1000;
    while (lo < hi) {
        const int misses = (lo + hi) / 2;
        if (100 * share_of_long_matches(a, misses / 1000.0) > AUTO_LONG_MATCHES_PERCENT) {
            lo = misses + 1;
        } else {
            hi = misses;
        }
    }
    return lo;
}

int auto_top_skill(int person_misses_per_mille, Rules rules) {
    if (rules != Rules::classic) {
        return SKILL_MAX;
    }
    // Worked out once for each rate met (some microseconds), not at every
    // point; kept for each thread, since the bench plays matches side by
    // side.
    thread_local std::array<int16_t, 1001> fewest = [] {
        std::array<int16_t, 1001> unknown{};
        unknown.fill(-1);
        return unknown;
    }();
    const size_t person = static_cast<size_t>(std::max(0, std::min(1000, person_misses_per_mille)));
    if (fewest[person] < 0) {
        fewest[person] =
            static_cast<int16_t>(fewest_misses_ending_matches(static_cast<int>(person)));
    }
    // Its skill misses as often, since by these rules a skill misses as
    // often as it misreads.
    return skill_missing_as_often(fewest[person], rules);
}

// Automatic: it counts the flights it sends toward the person and the ones
// the person misses (its own points), and after each point plays at the
// skill that misses as often as the person has so far. Then each rally is
// close to a coin toss, and so is the match. Every flight tells something
// of how the person plays, where the points alone would tell only who won
// each: a first-timer's level is found within two or three points, before
// the match is lost. The scores only change between rallies, so what it
// learns never changes during one; only its pace (auto_pace.h) may lower
// it there, flight by flight, in a match that runs long. It reads nothing
// but the ball, the scores on the screen and the time it has played.
static void follow_the_points(ComputerPlayer& cpu, const MatchState& state) {
    ++cpu.ticks_played;
    // Every flight toward the person crosses the middle of the field once,
    // and nothing else does (a ball knocked about inside a paddle turns
    // many times on its side).
    const bool on_my_side =
        cpu.side == 1 ? state.ball.x < FIELD_MIDDLE_X : state.ball.x >= FIELD_MIDDLE_X;
    if (cpu.ball_was_on_my_side && !on_my_side) {
        ++cpu.flights_sent;
        play_at_pace(cpu);
    }
    cpu.ball_was_on_my_side = on_my_side;
    const int mine = cpu.side == 1 ? state.p1.score : state.p2.score;
    const int theirs = cpu.side == 1 ? state.p2.score : state.p1.score;
    if (mine == cpu.scores_seen[0] && theirs == cpu.scores_seen[1]) {
        return;
    }
    cpu.scores_seen[0] = mine;
    cpu.scores_seen[1] = theirs;
    cpu.learnt_skill = skill_for(cpu.learnt, mine, cpu.flights_sent, theirs - mine, cpu.rules);
    play_at_pace(cpu);
}

static void step_toward(PlayerInput& in, int paddle_y, int target_y) {
    if (paddle_y > target_y + DEAD_ZONE_PX) {
        in.up = true;
    } else if (paddle_y < target_y - DEAD_ZONE_PX) {
        in.down = true;
    }
}

void computer_plays_by(ComputerPlayer& cpu, Rules rules) {
    cpu.rules = rules;
    if (cpu.adapts) {
        cpu.learnt_skill = skill_for(cpu.learnt, cpu.scores_seen[0], cpu.flights_sent,
                                     cpu.scores_seen[1] - cpu.scores_seen[0], rules);
        play_at_pace(cpu);
    } else {
        cpu.traits = level_traits(cpu.level, rules);
    }
}

PlayerInput computer_decide(ComputerPlayer& cpu, const MatchState& state,
                            const GameAssets& assets) {
    PlayerInput in{false, false, false};
    if (state.rules != cpu.rules) {
        computer_plays_by(cpu, state.rules);
    }
    if (cpu.adapts) {
        follow_the_points(cpu, state);
    }
    if (cpu.learns_reach && state.rules == Rules::arcade) {
        watch_reach(cpu.reach_watch, cpu.reach, cpu.side,
                    cpu.side == 1 ? state.p1.score : state.p2.score, state, assets);
    }
    const Paddle& me = cpu.side == 1 ? state.p1 : state.p2;
    const BITMAP* paddle = cpu.side == 1 ? assets.paddle1 : assets.paddle2;
    cpu.other_seen[cpu.ticks_seen % OTHER_SEEN_TICKS] = cpu.side == 1 ? state.p2.y : state.p1.y;
    ++cpu.ticks_seen;
    const bool holding = cpu.side == 1 ? state.p1_serving : state.p2_serving;
    if (state.p1_serving || state.p2_serving) {
        cpu.new_rally = true;
    }

    // Serving: a pause first, as a person takes one.
    if (holding) {
        if (!cpu.was_holding) {
            cpu.wait_ticks = random_between(cpu, SERVE_PAUSE_MIN_TICKS, SERVE_PAUSE_MAX_TICKS);
        }
        cpu.was_holding = true;
        cpu.ball_was_coming = false;
        in.serve = --cpu.wait_ticks <= 0;
        return in;
    }
    cpu.was_holding = false;

    // The ball has just turned toward it: where will it arrive?
    const bool coming = ball_coming_toward(state.ball, cpu.side);
    if (coming && !cpu.ball_was_coming) {
        if (cpu.new_rally) {
            cpu.new_rally = false;
            cpu.returns = 0;
        }
        ++cpu.returns;
        // Each flight is read anew: a little off, or now and then badly. A
        // flight read badly is read toward the open field, where the
        // paddle can go: read toward a wall, the wall would stop the paddle
        // where the ball is, and some misreads would cost nothing. So every
        // misread is a miss, and the level misses as often as it misreads.
        const Arrival a = predict_arrival(state.ball, cpu.side, state, assets);
        const bool misread = random_between(cpu, 0, 999) < cpu.traits.misread_per_mille;
        if (misread) {
            const int off = random_between(cpu, MISREAD_MIN_PX, MISREAD_MAX_PX);
            cpu.flight_error = a.y < FIELD_CENTRE_Y ? off : -off;
        } else {
            cpu.flight_error =
                random_between(cpu, -cpu.traits.aim_error_px, cpu.traits.aim_error_px);
        }
        // A flight misread is not placed: it stays the miss it is.
        cpu.places = state.rules == Rules::arcade && !misread &&
                     random_between(cpu, 0, 999) < cpu.traits.places_per_mille;
        cpu.arrival_x = state.ball.x + a.ticks * state.ball.dx;
        cpu.arrival_y = a.y;
        cpu.aim_met = paddle->h / 2;
        cpu.planned = false;
        cpu.target_y = aim_for(cpu, a.y, assets, cpu.aim_met);
        cpu.ticks_to_arrive = a.ticks;
        cpu.wait_ticks = cpu.traits.reaction_ticks;
        cpu.look_again_ticks = 0;
    }
    cpu.ball_was_coming = coming;

    if (!coming) {
        // Between returns it drifts back to the middle.
        step_toward(in, me.y, FIELD_CENTRE_Y - paddle->h / 2);
        return in;
    }
    --cpu.ticks_to_arrive;
    if (cpu.wait_ticks > 0) {
        --cpu.wait_ticks;
        return in;
    }
    // Placing the return: weighed as it starts to move, and again now and
    // then as the other paddle moves.
    if (cpu.places && --cpu.look_again_ticks <= 0) {
        plan_return(cpu, state, assets, me);
        cpu.look_again_ticks = LOOK_AGAIN_TICKS;
    }
    // A ball it can no longer reach in time: it gives up, sooner or later.
    const int ticks_needed = std::abs(cpu.target_y - me.y) / me.step;
    if (ticks_needed > cpu.ticks_to_arrive + cpu.traits.chase_past_ticks) {
        return in;
    }
    step_toward(in, me.y, cpu.target_y);
    return in;
}
