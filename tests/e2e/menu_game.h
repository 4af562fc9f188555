// The front end's game for the end-to-end tests: the game started with
// --menu in a folder of its own (its settings, state and recordings there),
// the screen's text written to a file the test reads, keys and choices by
// the items' names.
#pragma once

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline const char* const GAME_TITLE = "paddleball";
using Clock = std::chrono::steady_clock;

inline std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game with the menu, its folders its own, the screen's text in a file.
struct MenuGame {
    MediaDir media;
    std::string text_path;
    std::map<std::string, std::string> env;
    std::unique_ptr<OwnXServer> own_x; // a machine of its own: its own X and sound servers
    std::unique_ptr<OwnSoundServer> own_sound;
    std::unique_ptr<XClient> client;
    XClient& x;
    std::unique_ptr<GameProcess> game;
    Window win = 0;

    explicit MenuGame(const std::string& settings = "", bool put_settings = false,
                      bool own_machine = false, const std::string& screen = "1024x768x24")
        : own_x(own_machine ? std::make_unique<OwnXServer>(screen) : nullptr),
          own_sound(own_machine ? std::make_unique<OwnSoundServer>() : nullptr),
          client(own_machine ? std::make_unique<XClient>(own_x->display)
                             : std::make_unique<XClient>()),
          x(*client) {
        put_fixture_media(media);
        text_path = media.path + "/screen.txt";
        env = {{"XDG_CONFIG_HOME", media.path + "/config"},
               {"XDG_STATE_HOME", media.path + "/state"},
               {"XDG_DATA_HOME", media.path + "/data"},
               {"PADDLEBALL_SCREEN_TEXT", text_path}};
        if (put_settings) {
            put_settings_file(settings);
        }
        if (own_machine) {
            env["DISPLAY"] = own_x->display;
            env["PULSE_SERVER"] = own_sound->address;
        }
    }
    void put_settings_file(const std::string& bytes) {
        std::system(("mkdir -p '" + media.path + "/config/paddleball'").c_str());
        std::ofstream(settings_path(), std::ios::binary) << bytes;
    }
    std::string settings_path() const { return media.path + "/config/paddleball/settings.ini"; }
    std::vector<std::string> in_front; // what runs the game (another machine's namespace)
    void start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> cmd = in_front;
        cmd.insert(cmd.end(), {env_or_die("E2E_GAME"), "--menu", "--seed", "5"});
        cmd.insert(cmd.end(), extra.begin(), extra.end());
        std::remove(text_path.c_str()); // what a game before wrote is not this one's
        game = std::make_unique<GameProcess>(media.path, env, cmd);
        win = wait_for_window_of_class("Paddleball");
        if (win) {
            x.focus(win);
        }
    }
    // The game's window at whatever size it opens.
    Window wait_for_window_of_class(const std::string& wm_class) {
        return x.wait_for_window(GAME_TITLE, wm_class, 10000);
    }
    // The screen's text; a line that does not fit its screen (the game
    // writes "overflow" before it) fails the test that sees it.
    std::string text() const {
        const std::string t = slurp(text_path);
        const size_t over = t.find("overflow ");
        if (over != std::string::npos && (over == 0 || t[over - 1] == '\n')) {
            ADD_FAILURE() << "a line does not fit its screen:\n" << t;
        }
        return t;
    }
    // Waits until the screen's text holds `part`; false after timeout_ms.
    bool shows(const std::string& part, int timeout_ms = 5000) const {
        const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < until) {
            if (text().find(part) != std::string::npos) {
                return true;
            }
            sleep_ms(10);
        }
        return false;
    }
    void tap(const char* key) {
        x.tap(key);
        sleep_ms(60);
    }
    // Text typed key by key: letters, digits, dots and dashes.
    void type(const std::string& text) {
        for (char c : text) {
            const std::string k = c == '.' ? "period" : c == '-' ? "minus" : std::string(1, c);
            tap(k.c_str());
        }
    }
    // Lights the item whose text begins so, by Down presses, and chooses it.
    bool choose(const std::string& item) {
        for (int i = 0; i < 20; ++i) {
            if (shows("> " + item, 300)) {
                tap("Return");
                return true;
            }
            tap("Down");
        }
        return false;
    }
    int leave_through_title() {
        for (int i = 0; i < 6 && !shows("title paddleball", 500); ++i) {
            tap("Escape");
        }
        choose("Wyjście");
        return game->wait_exit(5000);
    }
};
