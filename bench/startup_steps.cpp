// Where the start-up time and memory go: the game's start-up steps in its
// order, each timed, with the peak resident memory after it. Run in a
// folder with the game's media:   startup_steps
//   prints one line a step: name ms_for_the_step peak_rss_kb_after
#include "assets.h"
#include "clock.h"
#include "game.h"
#include "peak_memory.h"
#include "sound_setup.h"
#include "x11_window.h"

#include <allegro.h>
#include <chrono>
#include <cstdio>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

template <class F> static void step(const char* name, F run) {
    const auto t0 = Clock::now();
    run();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("%-16s %7.2f %7ld\n", name, ms, peak_rss_kb(getpid()));
}

int main() {
    step("allegro_init", [] { allegro_init(); });
    step("install_keyboard", [] { install_keyboard(); });
    step("set_gfx_mode", [] {
        set_color_depth(16);
        set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
    });
    step("install_sound", [] {
        set_sound_buffering();
        install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, "");
        set_volume(255, 255);
    });
    step("install_timer", [] {
        install_timer();
        start_clock();
    });
    GameAssets assets{};
    step("load_assets", [&] { load_assets(assets); });
    step("first frame", [&] {
        clear_to_color(assets.buffer, makecol(150, 150, 150));
        masked_blit(assets.background, assets.buffer, 0, 0, 0, 0, 640, 480);
        blit(assets.buffer, screen, 0, 0, 0, 0, 640, 480);
        show_frame_now();
    });
    return 0;
}
END_OF_MAIN()
