// The network game's figures that need no network: the rollback of both
// sides through a simulated link of 50 +- 10 ms each way and 2 % loss, in
// simulated time, through the real rules.
//   net_sim   prints two markdown tables: what --input-delay saves, and how
//             far apart two clocks that run apart stay over ten minutes.
// The players are modelled as a person's hands are, not as the computer:
// each holds up, down or nothing for 50 to 400 ms and now and then serves,
// whatever the screen shows, so that a delay changes when the other side
// learns of a change and not the changes themselves.
#include "net_sim.h"
#include "support.h"

#include <cstdio>

static std::vector<PlayerInput> modelled_hands(uint64_t seed, int ticks) {
    std::mt19937_64 random(seed);
    std::vector<PlayerInput> out;
    while (static_cast<int>(out.size()) < ticks) {
        const int hold = 5 + static_cast<int>(random() % 36);
        const int what = static_cast<int>(random() % 3);
        const bool serve = random() % 8 == 0;
        for (int i = 0; i < hold; ++i) {
            out.push_back(PlayerInput{what == 1, what == 2, serve && i < 3});
        }
    }
    return out;
}

int main() {
    start_library_without_display();
    Fixture f;
    const LinkConditions link{"50+-10ms_2%", 40, 20, 0.02, 0};
    const int ticks = 60 * 100;
    std::printf("| --input-delay (ticks) | added to own key to own screen (ms) | corrections per "
                "1000 ticks | ticks re-run per 1000 ticks | deepest | cues wrong + missing per "
                "100 |\n|---|---|---|---|---|---|\n");
    for (int delay = 0; delay <= 4; ++delay) {
        Sim sim(link, 42);
        MatchState start;
        init_match(start);
        start_sides(sim, Level::easy, 1, start, delay);
        const std::vector<PlayerInput> hands[2] = {modelled_hands(5, ticks + 100),
                                                   modelled_hands(6, ticks + 100)};
        for (int i = 0; i < 2; ++i) {
            const std::vector<PlayerInput>* h = &hands[i];
            sim.side[i].script = [h](uint32_t t) { return (*h)[t % h->size()]; };
        }
        sim.run(f.assets, ticks * 10.0, 50);
        const NetFigures& g = sim.side[1].rb.figures;
        const double per = 1000.0 / std::max<uint32_t>(1, sim.side[1].rb.ticks);
        std::printf("| %d | %d | %.1f | %.1f | %d | %.1f |\n", delay, delay * 10,
                    static_cast<double>(g.corrections) * per,
                    static_cast<double>(g.ticks_rerun) * per, g.deepest,
                    g.cues_heard ? 100.0 * static_cast<double>(g.cues_wrong + g.cues_missing) /
                                       static_cast<double>(g.cues_heard)
                                 : 0.0);
    }
    std::printf(
        "\n| player 1's clock against player 2's | most ticks apart over 10 minutes, "
        "after the first 5 s | ticks let go by to catch up (both sides) |\n|---|---|---|\n");
    for (double fast : {1.005, 1.001, 1.0001, 0.999, 0.995}) {
        Sim sim(link, 3);
        MatchState start;
        init_match(start);
        start_sides(sim, Level::easy, 1, start);
        sim.side[0].computer = sim.side[1].computer = false;
        sim.side[0].tick_ms = 10.0 / fast;
        sim.run(f.assets, 10 * 60 * 1000.0, 300, 5000);
        std::printf("| %+.2f %% | %d | %ld |\n", (fast - 1) * 100, sim.max_lead,
                    sim.side[0].rb.figures.clock_waits + sim.side[1].rb.figures.clock_waits);
    }
    return 0;
}
