#pragma once

// Game controllers, through SDL2's game controller API and only its input
// subsystems: SDL knows the button layout of hundreds of controllers from
// its mapping database, and a player may add their own through
// SDL_GAMECONTROLLERCONFIG. The library's own joystick driver (the old Linux
// joystick interface, without mappings) is not used.
//
// The first controller plays player 1 (left), the second player 2 (right),
// of the sides people play; one plugged in later takes the first free side,
// one unplugged gives its side back to the keyboard alone.
#include <string>
#include <vector>

// One controller's three controls, as a player's keys are: the game reads
// them as that player's.
struct PadControls {
    bool up, down, serve;
};

// The stick's dead zone, of SDL's 32767 at full tilt: beyond the drift of a
// worn stick at rest (the controller makers give 7849 for the left stick),
// well short of a deliberate push.
inline constexpr int STICK_DEAD_ZONE = 8000;

// Starts SDL's controller support for the sides people play (1 left, 2
// right) and takes the controllers already plugged in. Quiet: a machine
// without controllers or without access to its input devices gets no line
// and no error. SDL is told to leave the signals alone, so the game's own
// endings hold. Returns false when SDL cannot start (then nothing is read).
bool start_controllers(bool side1_played, bool side2_played);

// Once a tick: notes controllers plugged in or out, and gives each side's
// controls. held[i] tells whether side i+1 has a controller now.
void read_controllers(PadControls pads[2], bool held[2]);

void stop_controllers();

// Why SDL could not start, after start_controllers returned false.
const char* controllers_error();

// For --list-controllers: one line a controller the game sees, its name
// and the side it would play.
std::vector<std::string> describe_controllers();

// A controller's state as the game reads it: the d-pad or the left stick
// (beyond the dead zone) moves, the south face button (A / Cross) serves.
PadControls controls_of(bool dpad_up, bool dpad_down, int stick_y, bool south);

// A menu's buttons on any controller: the d-pad or the left stick (beyond
// the dead zone) moves, the south face button (A / Cross) chooses, the east
// one (B / Circle) goes back.
struct MenuButtons {
    bool up, down, left, right, choose, back;
};
MenuButtons menu_buttons_of(bool dpad_up, bool dpad_down, bool dpad_left, bool dpad_right,
                            int stick_x, int stick_y, bool south, bool east);
// Every controller's, together; all released when none is there.
MenuButtons read_menu_buttons();
