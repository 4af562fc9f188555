// Two sides' rollback run against each other through a simulated link that
// delays, drops, duplicates and reorders datagrams, in simulated time, for
// the tests and the bench.
#pragma once

#include "computer.h"
#include "net_message.h"
#include "rollback.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

struct LinkConditions {
    const char* name;
    double one_way_ms; // fixed delay each way
    double jitter_ms;  // up to this much more, drawn per datagram (so they reorder)
    double loss;       // of each datagram
    double duplicate;  // of each datagram that arrives
};

struct Datagram {
    double at;
    int to;
    std::vector<uint8_t> bytes;
};

struct SimSide {
    Rollback rb;
    ComputerPlayer cpu;
    bool computer = true;
    // When set, this side's controls by the tick, whatever the screen shows
    // (a person's, as a model plays them); else the computer's or none.
    std::function<PlayerInput(uint32_t)> script;
    double tick_ms = 10.0; // its clock: 10 ms a tick, or a little off
    double next_tick = 0;
    double last_send = -1000;
    std::vector<uint32_t> hashes; // of the state after each confirmed tick
    std::vector<std::array<PlayerInput, 2>> inputs;
    uint32_t recorded = 0;
    int winner = 0;
    long cues_played = 0;
};

struct Sim {
    SimSide side[2];
    std::vector<Datagram> air;
    std::mt19937_64 random;
    LinkConditions link;
    double now = 0;
    int max_lead = 0; // ticks, once both run
    long sent[2] = {0, 0};

    Sim(const LinkConditions& c, uint64_t seed) : random(seed), link(c) {}

    double uniform() { return std::uniform_real_distribution<double>(0, 1)(random); }

    void send(int from, const std::vector<uint8_t>& bytes) {
        sent[from] += static_cast<long>(bytes.size());
        if (uniform() < link.loss) {
            return;
        }
        const int copies = uniform() < link.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            air.push_back(
                Datagram{now + link.one_way_ms + uniform() * link.jitter_ms, 1 - from, bytes});
        }
    }

    void deliver(const GameAssets& assets) {
        std::vector<Datagram> still;
        for (Datagram& d : air) {
            if (d.at > now) {
                still.push_back(std::move(d));
                continue;
            }
            NetInputs in;
            if (!decode_inputs(d.bytes.data(), d.bytes.size(), in)) {
                std::abort(); // the sides only ever send whole messages
            }
            SimSide& s = side[d.to];
            take_inputs(s.rb, in);
            TickCues late;
            correct(s.rb, assets, late);
            s.cues_played += late.points + late.hits;
        }
        air.swap(still);
    }

    void collect(SimSide& s) {
        for (; s.recorded < s.rb.confirmed; ++s.recorded) {
            std::array<PlayerInput, 2> in;
            MatchState after;
            int won = 0;
            confirmed_tick(s.rb, s.recorded, in.data(), after, won);
            s.hashes.push_back(state_hash(after));
            s.inputs.push_back(in);
            if (won != 0) {
                s.winner = won;
            }
        }
    }

    // Runs until both sides have confirmed the match's end, or until
    // `until_ms` of simulated time.
    void run(const GameAssets& assets, double until_ms, double b_starts_ms = 0,
             double settle_ms = 3000) {
        side[1].next_tick = b_starts_ms;
        for (; now < until_ms; now += 0.5) {
            for (int i = 0; i < 2; ++i) {
                SimSide& s = side[i];
                while (s.next_tick <= now) {
                    s.next_tick += s.tick_ms;
                    if (!can_run_tick(s.rb) || should_wait_for_clock(s.rb)) {
                        continue;
                    }
                    s.last_send = now;
                    const PlayerInput mine =
                        s.script     ? s.script(s.rb.ticks)
                        : s.computer ? computer_decide(s.cpu, current_state(s.rb), assets)
                                     : PlayerInput{};
                    TickCues live;
                    run_next_tick(s.rb, assets, mine, live);
                    s.cues_played += live.points + live.hits;
                    NetInputs out;
                    if (inputs_to_send(s.rb, out)) {
                        send(i, encode_inputs(out));
                    }
                }
            }
            // A side that runs no tick still says what it has, as the game
            // does every 10 ms.
            for (int i = 0; i < 2; ++i) {
                NetInputs out;
                if (now - side[i].last_send >= 10 && inputs_to_send(side[i].rb, out)) {
                    side[i].last_send = now;
                    send(i, encode_inputs(out));
                }
            }
            deliver(assets);
            collect(side[0]);
            collect(side[1]);
            if (now > b_starts_ms + settle_ms) {
                // Both read at the same moment: how far apart the matches
                // they run are.
                const int lead = std::abs(static_cast<int>(side[0].rb.ticks) -
                                          static_cast<int>(side[1].rb.ticks));
                max_lead = std::max(max_lead, lead);
            }
            if (confirmed_winner(side[0].rb) && confirmed_winner(side[1].rb)) {
                return;
            }
            if (side[0].rb.mismatch && side[1].rb.mismatch) {
                return;
            }
        }
    }
};

inline void start_sides(Sim& sim, Level level, uint64_t seed, const MatchState& start,
                        int input_delay = 0) {
    for (int i = 0; i < 2; ++i) {
        init_rollback(sim.side[i].rb, i + 1, input_delay, start);
        init_computer(sim.side[i].cpu, i + 1, level, seed + static_cast<uint64_t>(i));
        let_computer_tire(sim.side[i].cpu);
    }
}
