// Game controllers through SDL2: see controllers.h. SDL is started with
// only SDL_INIT_GAMECONTROLLER (which brings the joystick and event
// subsystems, no video, no audio, no windows), and everything here runs on
// the game's own thread: SDL_PumpEvents reads the input devices without
// waiting, and hot-plugging comes as events in that queue.
//
// The library is loaded when the controllers start, not with the game:
// Debian's SDL2 links some twenty libraries of its own (video, Wayland,
// D-Bus), which would otherwise be loaded before every start, --version
// and --replay --check included. The few functions used are looked up by
// name, with their declared types.
#include "controllers.h"
#include "translation.h"

#define SDL_MAIN_HANDLED // the game has its own main
#include <SDL.h>

#include <dlfcn.h>

namespace {

// SDL's functions this module calls, from the library loaded at start.
#define SDL_FUNCTIONS(X)                                                                           \
    X(SDL_SetHint)                                                                                 \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_QuitSubSystem)                                                                           \
    X(SDL_Quit)                                                                                    \
    X(SDL_GetError)                                                                                \
    X(SDL_NumJoysticks)                                                                            \
    X(SDL_IsGameController)                                                                        \
    X(SDL_JoystickGetDeviceInstanceID)                                                             \
    X(SDL_JoystickInstanceID)                                                                      \
    X(SDL_GameControllerOpen)                                                                      \
    X(SDL_GameControllerClose)                                                                     \
    X(SDL_GameControllerGetJoystick)                                                               \
    X(SDL_GameControllerGetAttached)                                                               \
    X(SDL_GameControllerGetButton)                                                                 \
    X(SDL_GameControllerGetAxis)                                                                   \
    X(SDL_GameControllerNameForIndex)                                                              \
    X(SDL_PumpEvents)                                                                              \
    X(SDL_PeepEvents)                                                                              \
    X(SDL_FlushEvents)

struct Sdl {
#define SDL_POINTER(name) decltype(&::name) name = nullptr;
    SDL_FUNCTIONS(SDL_POINTER)
#undef SDL_POINTER
};
Sdl sdl;
void* sdl_library = nullptr;
const char* load_error = nullptr;

// Loads SDL2 and finds its functions; false, with the reason, when any is
// missing.
bool load_sdl() {
    if (sdl_library) {
        return true;
    }
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        load_error = tr("nie ma biblioteki SDL2 (libSDL2-2.0.so.0)");
        return false;
    }
    Sdl found;
#define SDL_LOOK_UP(name)                                                                          \
    found.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                       \
    if (!found.name) {                                                                             \
        load_error = tr("biblioteka SDL2 jest za stara");                                          \
        dlclose(library);                                                                          \
        return false;                                                                              \
    }
    SDL_FUNCTIONS(SDL_LOOK_UP)
#undef SDL_LOOK_UP
    sdl = found;
    sdl_library = library;
    return true;
}

struct Side {
    bool played = false;               // a person plays it (not the computer)
    SDL_GameController* pad = nullptr; // its controller, if it has one
    SDL_JoystickID id = -1;            // that controller's instance
};

bool started = false;
Side sides[2];
bool look_again = false; // a side freed: a controller left waiting may take it

// The first free side people play, or -1.
int free_side() {
    for (int i = 0; i < 2; ++i) {
        if (sides[i].played && !sides[i].pad) {
            return i;
        }
    }
    return -1;
}

// The side a controller plays, or -1.
int side_of(SDL_JoystickID id) {
    for (int i = 0; i < 2; ++i) {
        if (sides[i].pad && sides[i].id == id) {
            return i;
        }
    }
    return -1;
}

// A controller at SDL's device index joins the first free side.
void take(int device_index) {
    if (!sdl.SDL_IsGameController(device_index)) {
        return;
    }
    const SDL_JoystickID id = sdl.SDL_JoystickGetDeviceInstanceID(device_index);
    const int side = free_side();
    if (side < 0 || side_of(id) >= 0) {
        return;
    }
    SDL_GameController* pad = sdl.SDL_GameControllerOpen(device_index);
    if (pad) {
        sides[side].pad = pad;
        sides[side].id = sdl.SDL_JoystickInstanceID(sdl.SDL_GameControllerGetJoystick(pad));
    }
}

void let_go(SDL_JoystickID id) {
    for (Side& s : sides) {
        if (s.pad && s.id == id) {
            sdl.SDL_GameControllerClose(s.pad);
            s.pad = nullptr;
            s.id = -1;
            look_again = true;
        }
    }
}

// Every free side takes a controller that is plugged in and not yet taken:
// one left over when both sides were held gets its turn when a side frees.
void take_waiting() {
    const int n = sdl.SDL_NumJoysticks();
    for (int i = 0; i < n && free_side() >= 0; ++i) {
        take(i);
    }
}

} // namespace

PadControls controls_of(bool dpad_up, bool dpad_down, int stick_y, bool south) {
    return PadControls{dpad_up || stick_y < -STICK_DEAD_ZONE,
                       dpad_down || stick_y > STICK_DEAD_ZONE, south};
}

bool start_controllers(bool side1_played, bool side2_played) {
    if (started) {
        return true;
    }
    if (!load_sdl()) {
        return false;
    }
    // SDL otherwise installs its own SIGINT and SIGTERM handlers, and the
    // game's clean endings are the game's.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        return false;
    }
    started = true;
    sides[0] = Side{side1_played, nullptr, -1};
    sides[1] = Side{side2_played, nullptr, -1};
    take_waiting();
    return true;
}

void read_controllers(PadControls pads[2], bool held[2]) {
    for (int i = 0; i < 2; ++i) {
        pads[i] = PadControls{false, false, false};
        held[i] = false;
    }
    if (!started) {
        return;
    }
    sdl.SDL_PumpEvents();
    SDL_Event ev;
    bool added = false;
    while (sdl.SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED,
                              SDL_CONTROLLERDEVICEREMOVED) > 0) {
        if (ev.type == SDL_CONTROLLERDEVICEREMOVED) {
            let_go(ev.cdevice.which);
        } else if (ev.type == SDL_CONTROLLERDEVICEADDED) {
            added = true;
        }
    }
    // Nothing else of the queue is the game's: joystick and axis events are
    // read as state below.
    sdl.SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (added || look_again) {
        look_again = false;
        take_waiting();
    }
    for (int i = 0; i < 2; ++i) {
        SDL_GameController* pad = sides[i].pad;
        if (!pad) {
            continue;
        }
        if (!sdl.SDL_GameControllerGetAttached(pad)) {
            let_go(sides[i].id); // its removal may come later than this
            continue;
        }
        held[i] = true;
        pads[i] =
            controls_of(sdl.SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0,
                        sdl.SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0,
                        sdl.SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY),
                        sdl.SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0);
    }
}

void stop_controllers() {
    if (!started) {
        return;
    }
    for (Side& s : sides) {
        if (s.pad) {
            sdl.SDL_GameControllerClose(s.pad);
        }
        s = Side{};
    }
    sdl.SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    sdl.SDL_Quit();
    started = false;
}

const char* controllers_error() {
    return sdl_library ? sdl.SDL_GetError() : load_error;
}

// The sides as start_controllers gave them out.
std::vector<std::string> describe_controllers() {
    std::vector<std::string> lines;
    const int n = sdl.SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!sdl.SDL_IsGameController(i)) {
            continue;
        }
        const char* name = sdl.SDL_GameControllerNameForIndex(i);
        const int side = side_of(sdl.SDL_JoystickGetDeviceInstanceID(i));
        const char* plays = side == 0   ? tr("steruje graczem 1 (lewa strona)")
                            : side == 1 ? tr("steruje graczem 2 (prawa strona)")
                                        : tr("czeka na wolną stronę");
        // TRANSLATORS: a controller's name, then who plays with it.
        lines.push_back(fill(tr("%s: %s"), name ? name : tr("(bez nazwy)"), plays));
    }
    return lines;
}

MenuButtons menu_buttons_of(bool dpad_up, bool dpad_down, bool dpad_left, bool dpad_right,
                            int stick_x, int stick_y, bool south, bool east) {
    return MenuButtons{dpad_up || stick_y < -STICK_DEAD_ZONE,
                       dpad_down || stick_y > STICK_DEAD_ZONE,
                       dpad_left || stick_x < -STICK_DEAD_ZONE,
                       dpad_right || stick_x > STICK_DEAD_ZONE,
                       south,
                       east};
}

MenuButtons read_menu_buttons() {
    MenuButtons all{false, false, false, false, false, false};
    PadControls pads[2];
    bool held[2] = {false, false};
    read_controllers(pads, held); // takes controllers plugged in meanwhile
    for (int i = 0; i < 2; ++i) {
        SDL_GameController* pad = sides[i].pad;
        if (!started || !held[i] || !pad) {
            continue;
        }
        auto button = [&](SDL_GameControllerButton b) {
            return sdl.SDL_GameControllerGetButton(pad, b) != 0;
        };
        const MenuButtons b = menu_buttons_of(
            button(SDL_CONTROLLER_BUTTON_DPAD_UP), button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
            button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
            sdl.SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
            sdl.SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY),
            button(SDL_CONTROLLER_BUTTON_A), button(SDL_CONTROLLER_BUTTON_B));
        all = MenuButtons{all.up || b.up,       all.down || b.down,     all.left || b.left,
                          all.right || b.right, all.choose || b.choose, all.back || b.back};
    }
    return all;
}
