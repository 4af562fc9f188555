// The message box on X11: the exact UTF-8 text, the ways to dismiss it, and
// standard error where no box can be shown.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <thread>

static const char* PROBE_TITLE = "box_probe";

// The texts are compared byte for byte, so the uneven spaces before "!" and the plain l in
// "Wygral" are part of what is expected; keep this list in UTF-8.
static const char* TEXTS[] = {
    "Nie mogę utworzyć bufora !",
    "nie mogę załadować obrazka Ball!",
    "nie mogę załadować obrazka Player !",
    "nie mogę załadować obrazka Player 2 !",
    "nie mogę załadować obrazka Background!",
    "nie mogę załadować dzwieku Mortal !",
    "nie mogę załadować dzwieku Applause !",
    "nie mogę załadować dzwieku Vizi !",
    "Wygral gracz 1!",
    "Wygral gracz 2!",
    "Nie mogę otworzyć okna gry 640x480 !",
};

// One run of the probe. Members are destroyed in reverse order, so the process goes before the
// directory it was given; keep dir declared first.
struct Probe {
    MediaDir dir;
    std::unique_ptr<GameProcess> process;
    explicit Probe(const std::string& text, std::map<std::string, std::string> env = {},
                   bool window = false) {
        // Must come before the start: the tests run several probes in a loop and expect exactly
        // one record after each.
        forget_boxes();
        std::vector<std::string> cmd = {BOX_PROBE, text};
        // The probe opens its 640x480 window only when this second argument is there; otherwise it
        // merely starts the library before the message.
        if (window) {
            cmd.push_back("window");
        }
        process = std::make_unique<GameProcess>(dir.path, env, cmd);
    }
};

TEST(MessageBox, EveryTextReachesTheBoxExactlyAndReturnDismissesIt) {
    XClient x;
    for (const char* text : TEXTS) {
        SCOPED_TRACE(text);
        Probe p(text, {}, true);
        const Window box = x.wait_for_window(PROBE_TITLE, "Xmessage", 10000);
        ASSERT_NE(box, 0u);
        EXPECT_TRUE(x.only_message_boxes(PROBE_TITLE)) << "the window is gone before the box";
        // Stops the test unless there is exactly one record, which also makes boxes[0] below
        // valid.
        const std::vector<BoxRecord> boxes = boxes_shown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].locale, "C.UTF-8\n");
        EXPECT_NE(boxes[0].args.find("-title\nbox_probe\n"), std::string::npos) << boxes[0].args;
        // The key goes to the window with the focus, so the box must have it first.
        x.focus(box);
        x.tap("Return");
        EXPECT_EQ(p.process->wait_exit(5000), 0);
        EXPECT_EQ(p.process->stderr_text(), "") << "shown in the box, not on standard error";
    }
}

TEST(MessageBox, EscapeTheOkButtonAndTheCloseControlDismissIt) {
    XClient x;
    for (const char* way : {"Escape", "button", "close"}) {
        SCOPED_TRACE(way);
        Probe p("Wygral gracz 2!");
        const Window box = x.wait_for_window(PROBE_TITLE, "Xmessage", 10000);
        ASSERT_NE(box, 0u);
        // A window that can be found may not be ready for input yet.
        sleep_ms(200);
        if (std::string(way) == "Escape") {
            x.focus(box);
            x.tap("Escape");
        } else if (std::string(way) == "button") {
            x.click_button(box);
        } else {
            x.send_close_request(box);
        }
        EXPECT_EQ(p.process->wait_exit(5000), 0);
        EXPECT_EQ(p.process->stderr_text(), "");
    }
}

TEST(MessageBox, TextIsNeverTakenForOptionsAndHasNoLengthLimit) {
    XClient x;
    std::string long_text;
    // Each piece is 13 characters but 20 bytes in UTF-8, so 600 of them make 7800 characters in
    // 12000 bytes.
    for (int i = 0; i < 600; ++i) {
        long_text += "zażółć gęślą ";
    }
    // Were the first text read as options, the box would go to another display or bear the title
    // x, and the wait by title below would fail.
    for (const std::string& text : {std::string("-display :99 -title x"), long_text}) {
        Probe p(text);
        const Window box = x.wait_for_window(PROBE_TITLE, "Xmessage", 10000);
        ASSERT_NE(box, 0u);
        const std::vector<BoxRecord> boxes = boxes_shown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        x.send_close_request(box);
        EXPECT_EQ(p.process->wait_exit(5000), 0);
    }
}

TEST(MessageBox, ShowsThePolishLetters) {
    XClient x;
    // The same line with its letters, with the library's '^', and plain.
    std::vector<Image> shots;
    // All three lines have 18 characters, so a difference in the pictures does not come from a
    // missing letter. The order matters: shots[0] is the one with the Polish letters.
    for (const char* text : {"nie mogę załadować", "nie mog^ za^adowa^", "nie moge zaladowac"}) {
        Probe p(text);
        const Window box = x.wait_for_window(PROBE_TITLE, "Xmessage", 10000);
        ASSERT_NE(box, 0u);
        sleep_ms(300);
        shots.push_back(x.capture(box));
        if (std::string(text) == "nie mogę załadować") {
            write_file(env_or_die("E2E_WORK") + "/box.png", png_bytes(shots.back()));
        }
        x.send_close_request(box);
        EXPECT_EQ(p.process->wait_exit(5000), 0);
    }
    // A failed ASSERT in the loop leaves the test, so all three shots exist here.
    EXPECT_FALSE(same_picture(shots[0], shots[1])) << "not shown as '^'";
    EXPECT_FALSE(same_picture(shots[0], shots[2])) << "not shown without its marks";
}

TEST(MessageBox, WithoutABoxTheTextGoesToStandardError) {
    const std::string text = "nie mogę załadować obrazka Ball!";
    struct Row {
        const char* name;
        std::map<std::string, std::string> env;
    };
    // The rows take different ways through the probe: without xmessage the library still starts
    // and quit_with_message has the text; without a display allegro_init fails and show_message is
    // called directly.
    const Row rows[] = {
        {"no xmessage", {{"PATH", "/nonexistent"}}},
        {"no display", {{"DISPLAY", ":250"}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Probe p(text, r.env);
        // Nobody dismisses anything here, so the probe has to end by itself.
        EXPECT_EQ(p.process->wait_exit(5000), 0);
        const std::string err = p.process->stderr_text();
        // Looks for the text with its line end, not for equality, so other output around it is
        // allowed.
        EXPECT_NE(err.find(text + "\n"), std::string::npos) << err;
    }
}
