// One person alone: the computer on one side or both, and the command line.
#include <gtest/gtest.h> // before Xlib, whose macros clash with it

#include "game_process.h"
#include "xclient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

static const char* GAME_TITLE = "paddleball";

static int top_of_blue(const Image& img) {
    for (int y = 0; y < img.h; ++y) {
        const Rgb& p = img.at(620, y);
        if (p.b > 200 && p.r < 40 && p.g < 40) {
            return y;
        }
    }
    return -1;
}

TEST(Alone, TheComputerOnTheRightReturnsTheBallAndServesAfterLosingAPoint) {
    MediaDir media;
    put_fixture_media(media);
    GameProcess game(
        media.path, {},
        {env_or_die("E2E_GAME"), "--computer", "right", "--level", "easy", "--seed", "3"});
    XClient x;
    const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
    ASSERT_NE(win, 0u);
    x.focus(win);
    x.key("f", true); // player 1 serves whenever it holds the ball, nothing else
    bool paddle_moved = false, returned = false, computer_held = false, computer_served = false;
    Spot last{-1, -1};
    auto last_at = std::chrono::steady_clock::now();
    const auto until = last_at + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < until && !computer_served) {
        const Image img = x.capture(win);
        const Spot ball = find_ball(img);
        const int paddle = top_of_blue(img);
        paddle_moved |= paddle >= 0 && paddle != 200;
        // Coming back from the right half: the right paddle sent it back.
        returned |= last.x > 500 && ball.x >= 0 && ball.x < last.x;
        const auto now = std::chrono::steady_clock::now();
        if (ball.x == 595 && last.x == 595 && ball.y == last.y &&
            now - last_at > std::chrono::milliseconds(100)) {
            computer_held = true; // standing still beside the right paddle
        } else if (computer_held && ball.x >= 0 && ball.x != 595) {
            // It left the place where the computer held it (a serve goes
            // first toward the server's paddle, for one frame, then back
            // across the field).
            computer_served = true;
        }
        if (ball.x != last.x || ball.y != last.y) {
            last = ball;
            last_at = now;
        }
        sleep_ms(5);
    }
    x.key("f", false);
    EXPECT_TRUE(paddle_moved) << "the right paddle moved to meet the ball";
    EXPECT_TRUE(returned) << "and sent it back";
    EXPECT_TRUE(computer_held) << "the computer lost a point and got the ball";
    EXPECT_TRUE(computer_served) << "and served it";
    x.focus(win);
    x.tap("Escape");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

TEST(Alone, ADemoPlaysItselfToTheWinnersBox) {
    forget_boxes();
    MediaDir media;
    put_fixture_media(media);
    // Seed 181 gives one of the shortest easy demos: about 45 s.
    GameProcess game(
        media.path, {},
        {env_or_die("E2E_GAME"), "--computer", "both", "--level", "easy", "--seed", "181"});
    XClient x;
    ASSERT_NE(x.wait_for_game_window(GAME_TITLE, 10000), 0u);
    const Window box = x.wait_for_window(GAME_TITLE, "Xmessage", 120000);
    ASSERT_NE(box, 0u) << "the demo ended";
    const std::vector<BoxRecord> boxes = boxes_shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text == "Wygral gracz 1!" || boxes[0].text == "Wygral gracz 2!")
        << boxes[0].text;
    x.focus(box);
    x.tap("Return");
    EXPECT_EQ(game.wait_exit(5000), 0);
}

static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run of the game from the command line, in a folder of the test's.
struct CommandRun {
    int status;
    std::string out, err;
};
static CommandRun run_command(const std::string& env, const std::string& game,
                              const std::string& args) {
    const std::string work = env_or_die("E2E_WORK");
    const std::string cmd =
        "cd '" + work + "' && " + env + " '" + game + "' " + args + " >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    return {WEXITSTATUS(st), slurp(work + "/out.txt"), slurp(work + "/err.txt")};
}

// Every option and refusal on an English desktop (whose locale this
// machine has not made), then in Polish, the game's own language.
TEST(Alone, TheCommandLine) {
    struct Row {
        const char* args;
        int status;
        const char* out_has; // on standard output
        const char* err_has; // on standard error
    };
    const Row rows[] = {
        {"--help", 0, "Usage: paddleball", ""},
        {"-h", 0, "--computer=SIDE", ""},
        {"--version", 0, "paddleball 1.0.0", ""},
        {"--list-controllers", 0, "No controller found.\n", ""},
        {"--computer up", 2, "", "paddleball: --computer takes right, left or both, not: up\n"},
        {"--level expert", 2, "", "--level takes easy, normal, hard, master, auto or auto=new"},
        {"--seed many", 2, "", "--seed takes a whole number"},
        {"--frobnicate", 2, "", "paddleball: unknown option: --frobnicate\nUsage:"},
        {"--computer", 2, "", "needs a value"},
        {"extra", 2, "", "unexpected argument: extra"},
        {"--scale 9", 2, "", "--scale takes a whole number from 1 to 8 or auto, not: 9"},
        {"--scale big", 2, "", "--scale takes a whole number from 1 to 8 or auto"},
        {"--host --join 127.0.0.1", 2, "", "a game either waits or joins, not both"},
        {"--host --computer right", 2, "", "--computer takes only left here"},
        {"--host --computer both", 2, "", "--computer takes only left here"},
        {"--join 127.0.0.1 --computer left", 2, "", "--computer takes only right here"},
        {"--join 127.0.0.1 --computer both", 2, "", "--computer takes only right here"},
        {"--join ''", 2, "", "--join takes the host's name or address"},
        {"--host --port 0", 2, "", "--port takes a whole number from 1 to 65535, not: 0"},
        {"--host --port 65536", 2, "", "--port takes a whole number from 1 to 65535"},
        {"--host --input-delay 11", 2, "", "--input-delay takes a whole number from 0 to 10"},
        {"--port 24250", 2, "", "--port and --input-delay go with --host or --join"},
        {"--input-delay 2", 2, "", "--port and --input-delay go with --host or --join"},
        {"--host --replay x.replay", 2, "", "a network game takes no --replay"},
        {"--broadcast", 2, "", "--broadcast goes with --host"},
        {"--host --online --broadcast", 2, "", "--online broadcasts anyway"},
        {"--host --broadcast --stun 10.0.0.1", 2, "", "--stun goes with --online or --join-code"},
        {"--host --relay always", 2, "", "--relay goes with --host --online or --join-code"},
        {"--join-code K7QM-2XRP-H4 --relay sometimes", 2, "",
         "--relay takes auto, never or always, not: sometimes"},
        {"--watch-code K7QM-2XRP-H4 --relay never", 2, "", "--watch-code takes only --broker"},
        {"--menu --relay never", 2, "", "--menu takes only"},
        {"--watch-code ''", 2, "", "--watch-code takes the code the host shows for watchers"},
        {"--watch-code K7QM-2XRP-H4 --port 5", 2, "", "--watch-code takes only --broker"},
        {"--watch-code K7QM-2XRP-H4 --computer left", 2, "", "--watch-code takes only --broker"},
        {"--watch 127.0.0.1 --watch-code K7QM-2XRP-H4", 2, "", "one match is watched, one way"},
        {"--watch 127.0.0.1 --broker 10.0.0.1", 2, "", "--watch takes only --port"},
        {"--watch-code K7QM-2XRP-H0", 4, "", "this is not a watchers' code: K7QM-2XRP-H0"},
    };
    XClient x;
    const std::string game = env_or_die("E2E_GAME");
    // One row under `env`; a refusal is followed by the usage, no window.
    auto expect_row = [&](const std::string& env, const Row& r, const char* usage) {
        SCOPED_TRACE(env + " " + r.args);
        const CommandRun run = run_command(env, game, r.args);
        EXPECT_EQ(run.status, r.status);
        EXPECT_NE(run.out.find(r.out_has), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(r.err_has), std::string::npos) << run.err;
        if (r.status == 2) {
            EXPECT_NE(run.err.find(usage), std::string::npos) << "the usage follows";
        }
        EXPECT_TRUE(x.windows_named(GAME_TITLE, false).empty()) << "no window was opened";
    };
    for (const Row& r : rows) {
        expect_row("LANG=en_US.UTF-8", r, "Usage: paddleball");
    }
    // In Polish: every row on a Polish desktop; a refusal under C and
    // C.UTF-8, with no locale at all, where LANGUAGE asks for English under
    // plain C (which gettext ignores), and in a language the game has not.
    const Row polish[] = {
        {"--help", 0, "Użycie: paddleball [OPCJA]...\n", ""},
        {"-h", 0, "--computer=STRONA", ""},
        {"--list-controllers", 0, "Nie widzę żadnego kontrolera.\n", ""},
        {"--computer up", 2, "",
         "paddleball: --computer przyjmuje right, left albo both, nie: up\n"},
        {"--frobnicate", 2, "", "paddleball: nieznana opcja: --frobnicate\nUżycie:"},
        {"--scale 9", 2, "", "--scale przyjmuje liczbę całkowitą od 1 do 8 albo auto, nie: 9"},
        {"--watch-code K7QM-2XRP-H0", 4, "", "to nie jest kod dla widzów: K7QM-2XRP-H0"},
    };
    for (const Row& r : polish) {
        expect_row("LANG=pl_PL.UTF-8", r, "Użycie: paddleball");
    }
    for (const char* env :
         {"LANG=C", "LANG=C.UTF-8", "env -u LANG", "LANG=C LANGUAGE=en", "LANG=sv_SE.UTF-8"}) {
        expect_row(env, polish[5], "Użycie: paddleball");
    }
    // gettext's order: LANGUAGE first, then LC_ALL, LC_MESSAGES, LANG.
    struct Order {
        const char* env;
        bool english;
    };
    for (const Order& o :
         {Order{"LANG=pl_PL.UTF-8 LANGUAGE=en", true}, Order{"LANG=en_US.UTF-8 LANGUAGE=pl", false},
          Order{"LANG=sv_SE.UTF-8 LANGUAGE=sv:en", true},
          Order{"LANG=pl_PL.UTF-8 LC_MESSAGES=en_GB.UTF-8", true},
          Order{"LANG=en_US.UTF-8 LC_ALL=pl_PL.UTF-8", false},
          Order{"LANG=C.UTF-8 LANGUAGE=en", true}}) {
        SCOPED_TRACE(o.env);
        const CommandRun run = run_command(o.env, game, "--seed many");
        EXPECT_NE(run.err.find(o.english ? "--seed takes a whole number, not: many"
                                         : "--seed przyjmuje liczbę całkowitą, nie: many"),
                  std::string::npos)
            << run.err;
    }
}

// The catalogue beside a copy of the game, damaged by hand in every way
// the build would refuse: the Polish texts, one line that says so, and no
// crash; with no catalogue at all, the same.
TEST(Alone, ADamagedCatalogueLeavesThePolishTexts) {
    const std::string work = env_or_die("E2E_WORK");
    const std::string copy = work + "/copied-game";
    const std::string folder = copy + "/locale/en/LC_MESSAGES";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && cp '" + env_or_die("E2E_GAME") + "' '" +
                           copy + "/paddleball'")
                              .c_str()),
              0);
    const std::string built = env_or_die("E2E_GAME").substr(0, env_or_die("E2E_GAME").rfind('/')) +
                              "/locale/en/LC_MESSAGES/paddleball.mo";
    const std::string good = slurp(built);
    ASSERT_GT(good.size(), 1000u) << built;
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>(i * 7919 % 251);
    }
    std::string wild = good;
    wild[16 + 2] = '\x7f'; // the translations' table far past the end
    struct Damage {
        const char* what;
        std::string bytes;
        bool present;
    };
    const Damage damages[] = {
        {"cut in half", good.substr(0, good.size() / 2), true},
        {"cut by a byte", good.substr(0, good.size() - 1), true},
        {"empty", "", true},
        {"garbage", noise, true},
        {"a table past the end", wild, true},
        {"missing", "", false},
    };
    const std::string game = copy + "/paddleball";
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::remove((folder + "/paddleball.mo").c_str());
        if (d.present) {
            std::ofstream(folder + "/paddleball.mo", std::ios::binary) << d.bytes;
        }
        const CommandRun help = run_command("LANG=en_US.UTF-8", game, "--help");
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind("Użycie: paddleball", 0), 0u) << help.out;
        EXPECT_NE(help.err.find("; gram po polsku."), std::string::npos) << help.err;
        EXPECT_EQ(help.err.find("ERROR"), std::string::npos) << "no sanitizer's report";
        const CommandRun refused = run_command("LANG=en_US.UTF-8", game, "--scale 9");
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("--scale przyjmuje liczbę całkowitą"), std::string::npos)
            << refused.err;
    }
    // The good one back: English.
    std::ofstream(folder + "/paddleball.mo", std::ios::binary) << good;
    const CommandRun help = run_command("LANG=en_US.UTF-8", game, "--help");
    EXPECT_EQ(help.out.rfind("Usage: paddleball", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    // German whose one text has a wrong conversion (%d for %s), compiled
    // without msgfmt's check: that text Polish, the rest German, and the
    // player told in one line, in German.
    const std::string de = copy + "/locale/de/LC_MESSAGES";
    std::string po = slurp(env_or_die("E2E_REPO") + "/po/de.po");
    const std::string wrong = "msgstr \"--seed nimmt eine ganze Zahl, nicht: %s\"";
    const size_t at = po.find(wrong);
    ASSERT_NE(at, std::string::npos);
    po.replace(at, wrong.size(), "msgstr \"--seed nimmt eine ganze Zahl, nicht: %d\"");
    ASSERT_EQ(std::system(("mkdir -p '" + de + "'").c_str()), 0);
    std::ofstream(copy + "/de.po") << po;
    ASSERT_EQ(std::system(("msgfmt -o '" + de + "/paddleball.mo' '" + copy + "/de.po'").c_str()),
              0);
    const CommandRun german = run_command("LANG=de_DE.UTF-8", game, "--seed many");
    EXPECT_EQ(german.status, 2);
    EXPECT_NE(german.err.find("paddleball: --seed przyjmuje liczbę całkowitą, nie: many"),
              std::string::npos)
        << german.err;
    EXPECT_NE(german.err.find("hat 1 Text, der sich nicht verwenden lässt"), std::string::npos)
        << german.err;
    EXPECT_NE(german.err.find("Aufruf: paddleball"), std::string::npos) << "the rest German";
    EXPECT_EQ(german.err.find("ERROR"), std::string::npos) << "no sanitizer's report";
    std::system(("rm -rf '" + copy + "'").c_str());
}

// The counts the state file keeps for the side the person plays, as the
// game writes them: -1 when they are not there.
struct Counts {
    int misses = -1, flights = -1;
};
static Counts kept_for(const std::string& text, const std::string& side) {
    Counts c;
    const size_t at = text.find("[" + side + "]\nflights = ");
    if (at != std::string::npos &&
        std::sscanf(text.c_str() + at, ("[" + side + "]\nflights = %d\nmisses = %d").c_str(),
                    &c.flights, &c.misses) != 2) {
        c = Counts{};
    }
    return c;
}

// What a recording's header says auto started from, for side 0 or 1: the
// two counts after each side's kind, level and seed (format 2).
static Counts started_from(const std::vector<uint8_t>& file, int side) {
    Counts c;
    if (file.size() < 6 || file[4] < 2) {
        return c;
    }
    const size_t at = 6 + file[5] + 12 + static_cast<size_t>(side) * 14 + 10;
    if (file.size() >= at + 4) {
        c.misses = file[at] | file[at + 1] << 8;
        c.flights = file[at + 2] | file[at + 3] << 8;
    }
    return c;
}

// What auto learns of the person at this keyboard is kept when the match
// ends (here by Escape) and is where the next run starts, as its recording
// says; --level auto=new starts afresh.
TEST(Alone, AutoRemembersThePersonFromOneRunToTheNext) {
    MediaDir media;
    put_fixture_media(media);
    const std::string state = media.path + "/state";
    const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};
    const std::string file = state + "/paddleball/auto-level.ini";
    XClient x;
    {
        // The person serves whenever they hold the ball and never moves:
        // a few points, most of them the person's misses.
        GameProcess game(
            media.path, env,
            {env_or_die("E2E_GAME"), "--computer", "right", "--level", "auto", "--seed", "3"});
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        ASSERT_NE(win, 0u);
        x.focus(win);
        x.key("f", true);
        sleep_ms(8000);
        x.key("f", false);
        x.tap("Escape");
        ASSERT_EQ(game.wait_exit(5000), 0) << game.stderr_text();
    }
    const std::string text = slurp(file);
    const Counts learnt = kept_for(text, "left");
    EXPECT_GT(learnt.flights, 0) << text;
    EXPECT_GE(learnt.misses, 1) << text;
    EXPECT_EQ(kept_for(text, "right").flights, 0) << "only the side the person played";

    // The recording of a run says what auto started from.
    auto record = [&](const char* level, const char* side) {
        const std::string path = media.path + "/" + level + "-" + side + ".replay";
        GameProcess game(
            media.path, env,
            {env_or_die("E2E_GAME"), "--computer", side, "--level", level, "--record", path});
        const Window win = x.wait_for_game_window(GAME_TITLE, 10000);
        EXPECT_NE(win, 0u);
        sleep_ms(300);
        x.focus(win);
        x.tap("Escape");
        EXPECT_EQ(game.wait_exit(5000), 0) << game.stderr_text();
        const std::string bytes = slurp(path);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    const std::vector<uint8_t> again = record("auto", "right");
    EXPECT_EQ(started_from(again, 1).flights, learnt.flights);
    EXPECT_EQ(started_from(again, 1).misses, learnt.misses);
    EXPECT_EQ(started_from(again, 0).flights, 0) << "the person's side";
    // Playing the other side, auto knows nothing of that yet.
    EXPECT_EQ(started_from(record("auto", "left"), 0).flights, 0);
    EXPECT_EQ(kept_for(slurp(file), "left").flights, learnt.flights) << "the left side kept";
    // A new player: afresh, and what is kept from then on is theirs.
    EXPECT_EQ(started_from(record("auto=new", "right"), 1).flights, 0);
    EXPECT_EQ(kept_for(slurp(file), "left").flights, 0);
}
