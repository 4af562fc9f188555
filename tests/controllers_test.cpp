// Game controllers through the module the game uses, with SDL's virtual
// controllers (this machine has no input devices): each attached in-process
// with the standard layout, its buttons and stick set as a player would.
#include "controllers.h"
#include "match.h"
#include "support.h"

#include <SDL.h>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A virtual controller with SDL's standard buttons and axes.
struct VirtualPad {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;

    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        id = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void unplug() {
        if (!joystick) {
            return;
        }
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                return;
            }
        }
    }
    void set(bool up, bool down, int stick_y, bool south) {
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, up);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, down);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY,
                                   static_cast<Sint16>(stick_y));
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, south);
    }
};

struct Read {
    PadControls pads[2];
    bool held[2];
};

Read read_now() {
    Read r{};
    read_controllers(r.pads, r.held);
    return r;
}

struct Controllers {
    Controllers(bool side1, bool side2) { EXPECT_TRUE(start_controllers(side1, side2)); }
    ~Controllers() { stop_controllers(); }
};

} // namespace

// Each state of a controller becomes the controls of its side, in the tick
// it is read: the d-pad or the stick beyond its dead zone moves, a stick
// drifting within it does not, A serves, both directions at once are both.
TEST(Controllers, ADpadStickAndButtonBecomeTheSidesControls) {
    Controllers on(true, true);
    VirtualPad pad;
    struct Row {
        const char* name;
        bool up, down;
        int stick_y;
        bool south;
        PlayerInput expected;
    };
    const int dz = STICK_DEAD_ZONE;
    const Row rows[] = {
        {"nothing held", false, false, 0, false, {false, false, false}},
        {"d-pad up", true, false, 0, false, {true, false, false}},
        {"d-pad down", false, true, 0, false, {false, true, false}},
        {"A serves", false, false, 0, true, {false, false, true}},
        {"stick pushed up", false, false, -32768, false, {true, false, false}},
        {"stick pushed down", false, false, 32767, false, {false, true, false}},
        {"stick just beyond the dead zone", false, false, dz + 1, false, {false, true, false}},
        {"stick drifting up, within it", false, false, -dz, false, {false, false, false}},
        {"stick drifting down, within it", false, false, dz, false, {false, false, false}},
        {"d-pad up and stick down: both", true, false, 20000, false, {true, true, false}},
        {"everything at once", true, true, 0, true, {true, true, true}},
    };
    read_now(); // takes the controller
    for (const Row& r : rows) {
        pad.set(r.up, r.down, r.stick_y, r.south);
        const Read got = read_now();
        ASSERT_TRUE(got.held[0]) << r.name;
        EXPECT_FALSE(got.held[1]) << r.name;
        EXPECT_EQ(got.pads[0].up, r.expected.up) << r.name;
        EXPECT_EQ(got.pads[0].down, r.expected.down) << r.name;
        EXPECT_EQ(got.pads[0].serve, r.expected.serve) << r.name;
    }
}

// The first plugged in plays player 1, the second player 2; one pulled out
// gives its side back to the keyboard and nothing else changes; one plugged
// in then takes the first free side.
TEST(Controllers, PluggedInTheyTakeTheFirstFreeSideAndUnpluggedGiveItBack) {
    Controllers on(true, true);
    EXPECT_FALSE(read_now().held[0]);
    auto first = std::make_unique<VirtualPad>();
    Read r = read_now();
    EXPECT_TRUE(r.held[0]);
    EXPECT_FALSE(r.held[1]);
    VirtualPad second;
    second.set(false, true, 0, false);
    r = read_now();
    EXPECT_TRUE(r.held[0]);
    EXPECT_TRUE(r.held[1]);
    EXPECT_TRUE(r.pads[1].down) << "the second plays player 2";
    EXPECT_FALSE(r.pads[0].down);
    first.reset(); // pulled out
    r = read_now();
    EXPECT_FALSE(r.held[0]) << "player 1 is back on the keyboard alone";
    EXPECT_TRUE(r.held[1]);
    EXPECT_TRUE(r.pads[1].down) << "player 2 plays on as before";
    VirtualPad third;
    third.set(true, false, 0, false);
    r = read_now();
    EXPECT_TRUE(r.held[0]) << "a new one takes the free side";
    EXPECT_TRUE(r.pads[0].up);
    EXPECT_TRUE(r.pads[1].down);
}

// With the computer on the right, controllers go to the left side only: a
// second waits, and takes the side when the first is pulled out.
TEST(Controllers, TheyPlayOnlyTheSidesPeoplePlay) {
    Controllers on(true, false);
    auto first = std::make_unique<VirtualPad>();
    VirtualPad second;
    second.set(true, false, 0, false);
    Read r = read_now();
    EXPECT_TRUE(r.held[0]);
    EXPECT_FALSE(r.held[1]) << "the computer's side";
    EXPECT_FALSE(r.pads[0].up) << "the first plays";
    const std::vector<std::string> lines = describe_controllers();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("graczem 1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("czeka"), std::string::npos) << lines[1];
    first.reset();
    r = read_now();
    EXPECT_TRUE(r.held[0]);
    EXPECT_TRUE(r.pads[0].up) << "the second took the side";
}

// SDL installs no signal handlers of its own (it would where it finds the
// default ones), so the game's clean endings stay the game's.
TEST(Controllers, StartingThemInstallsNoSignalHandlers) {
    struct sigaction saved[2], after[2];
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGINT, &fallback, &saved[0]);
    sigaction(SIGTERM, &fallback, &saved[1]);
    {
        Controllers on(true, true);
        VirtualPad pad;
        read_now();
        sigaction(SIGINT, nullptr, &after[0]);
        sigaction(SIGTERM, nullptr, &after[1]);
    }
    sigaction(SIGINT, &saved[0], nullptr);
    sigaction(SIGTERM, &saved[1], nullptr);
    EXPECT_EQ(after[0].sa_handler, SIG_DFL);
    EXPECT_EQ(after[1].sa_handler, SIG_DFL);
}

// A controller's controls count as that player's keys do, with the keys
// still read: the rules move the paddle and serve for either.
TEST(Controllers, TheRulesReadAControllerAsThePlayersKeys) {
    Fixture f;
    MatchState by_keys{}, by_pad{};
    init_match(by_keys);
    init_match(by_pad);
    const PlayerInput nothing{false, false, false};
    const PlayerInput schedule[] = {{true, false, false},
                                    {false, true, false},
                                    {false, false, true},
                                    {false, true, false},
                                    {true, true, false}};
    for (const PlayerInput& in : schedule) {
        for (int t = 0; t < 30; ++t) {
            release_all_keys();
            key[KEY_W] = in.up, key[KEY_S] = in.down, key[KEY_F] = in.serve;
            play_tick(by_keys, f.assets);
            release_all_keys();
            PlayerInput seen[2];
            TickInput input;
            input.pad1 = &in;
            input.pad2 = &nothing;
            input.seen = seen;
            play_tick(by_pad, f.assets, input);
            ASSERT_EQ(by_keys.p1.y, by_pad.p1.y);
            ASSERT_EQ(by_keys.ball.x, by_pad.ball.x);
            ASSERT_EQ(by_keys.ball.y, by_pad.ball.y);
            EXPECT_EQ(seen[0].up, in.up);
            EXPECT_EQ(seen[0].down, in.down);
        }
    }
    EXPECT_NE(by_pad.ball.dx, 0) << "the pad's A served";
}

// In the menus any controller moves the lit item with its d-pad or stick
// (beyond the dead zone, all four ways), A chooses and B goes back.
TEST(Controllers, AnyControllerPlaysTheMenus) {
    struct Row {
        const char* name;
        SDL_GameControllerButton button; // SDL_CONTROLLER_BUTTON_INVALID: the stick
        int stick_x, stick_y;
        MenuButtons expected;
    };
    const Row rows[] = {
        {"d-pad up",
         SDL_CONTROLLER_BUTTON_DPAD_UP,
         0,
         0,
         {true, false, false, false, false, false}},
        {"d-pad left",
         SDL_CONTROLLER_BUTTON_DPAD_LEFT,
         0,
         0,
         {false, false, true, false, false, false}},
        {"d-pad right",
         SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
         0,
         0,
         {false, false, false, true, false, false}},
        {"A chooses", SDL_CONTROLLER_BUTTON_A, 0, 0, {false, false, false, false, true, false}},
        {"B goes back", SDL_CONTROLLER_BUTTON_B, 0, 0, {false, false, false, false, false, true}},
        {"the stick down",
         SDL_CONTROLLER_BUTTON_INVALID,
         0,
         20000,
         {false, true, false, false, false, false}},
        {"the stick left",
         SDL_CONTROLLER_BUTTON_INVALID,
         -20000,
         0,
         {false, false, true, false, false, false}},
        {"a stick that drifts",
         SDL_CONTROLLER_BUTTON_INVALID,
         7000,
         -7000,
         {false, false, false, false, false, false}},
    };
    Controllers on(true, true);
    VirtualPad pad;
    for (const Row& r : rows) {
        if (r.button != SDL_CONTROLLER_BUTTON_INVALID) {
            SDL_JoystickSetVirtualButton(pad.joystick, r.button, 1);
        }
        SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTX,
                                   static_cast<Sint16>(r.stick_x));
        SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_LEFTY,
                                   static_cast<Sint16>(r.stick_y));
        const MenuButtons b = read_menu_buttons();
        EXPECT_EQ(b.up, r.expected.up) << r.name;
        EXPECT_EQ(b.down, r.expected.down) << r.name;
        EXPECT_EQ(b.left, r.expected.left) << r.name;
        EXPECT_EQ(b.right, r.expected.right) << r.name;
        EXPECT_EQ(b.choose, r.expected.choose) << r.name;
        EXPECT_EQ(b.back, r.expected.back) << r.name;
        if (r.button != SDL_CONTROLLER_BUTTON_INVALID) {
            SDL_JoystickSetVirtualButton(pad.joystick, r.button, 0);
        }
    }
    pad.unplug();
    const MenuButtons none = read_menu_buttons();
    EXPECT_FALSE(none.up || none.down || none.choose || none.back) << "none plugged in";
}
