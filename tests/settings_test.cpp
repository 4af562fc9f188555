// The player's settings file: whatever it holds, each value is read or
// keeps its default, nothing crashes, and what is written reads back the
// same; a file that cannot be read at all is set aside with one line.
#include "settings.h"
#include "settings_file.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Parses into a freshly made Settings, so a value that the text lacks or gives badly shows up as
// its default. The length goes along with the data, so the text need not end in a NUL.
static Settings read_text(const std::string& text) {
    Settings s;
    parse_settings(text.data(), text.size(), s);
    return s;
}

// Each row is parsed on its own, so no row can lean on what an earlier one set. The second half
// takes one text through reading, writing and reading again.
TEST(Settings, EachValueIsReadOrKeepsItsDefault) {
    const Settings d;
    struct Row {
        const char* name;
        std::string text;
        // A plain function pointer: the rows' lambdas convert to it because they capture nothing.
        // A check that needs a local of the test would need another type here.
        bool (*holds)(const Settings&);
    };
    // A row whose name begins with "..." carries on the subject of the row above it. Bad values
    // are paired with a check of the default, good ones with a value other than the default
    // wherever the two must be told apart.
    const Row rows[] = {
        {"empty", "",
         [](const Settings& s) { return s.music_volume == 10 && s.keys[0].up == KEY_W; }},
        {"volumes", "[sound]\nmusic = 3\neffects=0\n",
         [](const Settings& s) { return s.music_volume == 3 && s.effects_volume == 0; }},
        {"a volume out of range", "[sound]\nmusic = 11\neffects = -1\n",
         [](const Settings& s) { return s.music_volume == 10 && s.effects_volume == 10; }},
        {"a volume of the wrong kind", "[sound]\nmusic = loud\n",
         [](const Settings& s) { return s.music_volume == 10; }},
        {"in the wrong section", "[keys]\nmusic = 3\n",
         [](const Settings& s) { return s.music_volume == 10; }},
        {"keys by the library's names", "[keys]\nplayer1_up = Z\nplayer2_serve = ENTER\n",
         [](const Settings& s) { return s.keys[0].up == KEY_Z && s.keys[1].serve == KEY_ENTER; }},
        {"Escape cannot be bound", "[keys]\nplayer1_up = ESC\n",
         [](const Settings& s) { return s.keys[0].up == KEY_W; }},
        {"an unknown key", "[keys]\nplayer1_up = KEY_W\n",
         [](const Settings& s) { return s.keys[0].up == KEY_W; }},
        {"a key bound twice: the later takes its usual one",
         "[keys]\nplayer1_up = Q\nplayer2_down = Q\n",
         [](const Settings& s) { return s.keys[0].up == KEY_Q && s.keys[1].down == KEY_DOWN; }},
        {"a key bound twice, the usual one taken too: all usual",
         "[keys]\nplayer1_up = DOWN\nplayer2_down = DOWN\n",
         [](const Settings& s) {
             // player2_down comes later, so it would go back to its usual DOWN, but player1_up
             // already holds that. Giving way once is not enough here, so both players return to
             // their usual keys, and up is W again although its own line was valid by itself.
             return s.keys[0].up == KEY_W && s.keys[1].down == KEY_DOWN && keys_all_differ(s);
         }},
        {"a key twice in one section: the last", "[keys]\nplayer1_serve = G\nplayer1_serve = H\n",
         [](const Settings& s) { return s.keys[0].serve == KEY_H; }},
        // save_power was a choice once: a file that names it still reads.
        {"window and switches",
         "[window]\nsize = largest\nsave_power = yes\n[play]\nrecord = yes\n",
         [](const Settings& s) { return s.window == WindowChoice::largest && s.record_matches; }},
        {"a switch of the wrong kind", "[play]\nrecord = 1\n",
         [](const Settings& s) { return !s.record_matches; }},
        {"what was chosen last", "[play]\nside = right\nlevel = master\nreplay_speed = 4\n",
         [](const Settings& s) {
             // The side is kept as a number, and "right" reads as 2. Speed 4 is accepted here,
             // while the next row's 3 is refused and leaves 1.
             return s.person_side == 2 && s.level == Level::master && s.replay_speed == 4;
         }},
        {"a speed that is not one of them", "[play]\nreplay_speed = 3\n",
         [](const Settings& s) { return s.replay_speed == 1; }},
        {"the arcade match without its show", "[play]\nshow = no\n",
         [](const Settings& s) { return !s.match_show; }},
        {"... a word it does not know: with it", "[play]\nshow = maybe\n",
         [](const Settings& s) { return s.match_show; }},
        {"addresses without gaps, each once",
         "[network]\naddress3 = c.example\naddress1 = a\naddress2 = a\naddress9 = z\n",
         [](const Settings& s) {
             // Order follows the number in the name, not the line: address1 gives "a" first
             // although address3 stands above it. address2 repeats "a" and is dropped, so
             // c.example moves up to the second place. address9 fills no place, and the third
             // stays empty.
             return s.addresses[0] == "a" && s.addresses[1] == "c.example" &&
                    s.addresses[2].empty();
         }},
        {"an address with spaces or control bytes", "[network]\naddress1 = a b\naddress2 = \x01x\n",
         [](const Settings& s) { return s.addresses[0].empty(); }},
        {"an address too long", "[network]\naddress1 = " + std::string(300, 'a') + "\n",
         [](const Settings& s) { return s.addresses[0].empty(); }},
        {"the servers of matches by a code",
         "[network]\nbroker = mqtt.example:1883\nstun = stun.example\n",
         [](const Settings& s) {
             // A port is optional: the broker has one and the STUN server has none, and both texts
             // are kept just as written.
             return s.broker == "mqtt.example:1883" && s.stun == "stun.example";
         }},
        {"a list of STUN servers", "[network]\nstun = a.example,b.example:3479\n",
         [](const Settings& s) { return s.stun == "a.example,b.example:3479"; }},
        {"the one STUN server of before the list: the default list",
         "[network]\nstun = stun.l.google.com:19302\n",
         [](const Settings& s) { return s.stun == DEFAULT_STUN; }},
        {"a server with a space keeps the default", "[network]\nbroker = a b\nstun =\n",
         [](const Settings& s) {
             // Both values fall back to their defaults, the broker for its space and the STUN line
             // for being empty. For the broker the fallback is also flagged, so that the player
             // can be told.
             return s.broker == DEFAULT_BROKERS && s.broker_list_damaged && s.stun == DEFAULT_STUN;
         }},
        {"a list of brokers", "[network]\nbroker = a.example:8883,b.example\n",
         [](const Settings& s) {
             // The flag must stay down for a good list, otherwise a player with a valid file would
             // be told of damage. One entry has a port and the other has not, which may be mixed.
             return s.broker == "a.example:8883,b.example" && !s.broker_list_damaged;
         }},
        {"the one broker of before the list: the default list",
         "[network]\nbroker = broker.emqx.io:8883\n",
         [](const Settings& s) { return s.broker == DEFAULT_BROKERS && !s.broker_list_damaged; }},
        {"a damaged or empty broker list: the defaults, said",
         "[network]\nbroker = a.example,,b.example\n[network]\nbroker =\n",
         [](const Settings& s) { return s.broker == DEFAULT_BROKERS && s.broker_list_damaged; }},
        {"five brokers: more than a list holds", "[network]\nbroker = a,b,c,d,e\n",
         [](const Settings& s) { return s.broker == DEFAULT_BROKERS && s.broker_list_damaged; }},
        {"a match by a code through the broker: never", "[network]\nrelay = never\n",
         [](const Settings& s) { return s.relay == RelayChoice::never; }},
        {"... always", "[network]\nrelay = always\n",
         [](const Settings& s) { return s.relay == RelayChoice::always; }},
        {"... a word it does not know: when needed", "[network]\nrelay = sometimes\n",
         [](const Settings& s) { return s.relay == RelayChoice::automatic; }},
        {"the texts in English", "[window]\nlanguage = english\n",
         [](const Settings& s) { return s.language == LanguageChoice::english; }},
        {"... in Polish", "[window]\nlanguage = polish\n",
         [](const Settings& s) { return s.language == LanguageChoice::polish; }},
        {"... a language it does not know: automatic", "[window]\nlanguage = klingon\n",
         [](const Settings& s) { return s.language == LanguageChoice::automatic; }},
        {"... a language name as the menu shows it: automatic", "[window]\nlanguage = English\n",
         [](const Settings& s) { return s.language == LanguageChoice::automatic; }},
        {"CRLF and comments", "# a comment\r\n[sound]\r\n; music = 1\r\nmusic = 2\r\n",
         [](const Settings& s) { return s.music_volume == 2; }},
        {"a line of 60,000 characters",
         "[sound]\nmusic = 4\n" + std::string(60000, 'x') + "\neffects = 5\n",
         [](const Settings& s) { return s.music_volume == 4 && s.effects_volume == 5; }},
        {"over 64 kB: none of it", "[sound]\nmusic = 4\n" + std::string(70000, '#') + "\n",
         [](const Settings& s) { return s.music_volume == 10; }},
        {"a section never closed", "[sound\nmusic = 4\n",
         [](const Settings& s) { return s.music_volume == 10; }},
    };
    for (const Row& r : rows) {
        // EXPECT rather than ASSERT: a row that fails is named and the rows after it still run.
        EXPECT_TRUE(r.holds(read_text(r.text))) << r.name;
    }
    // Written and read again: the same.
    Settings s =
        read_text("[keys]\nplayer1_up = Q\n[sound]\nmusic = 3\n[window]\nsize = 2x\n"
                  "[play]\nlevel = auto\nside = right\nshow = no\n[network]\nrelay = always\n"
                  "[window]\nlanguage = polish\n");
    // The first address comes again after another one. The checks below want it in first place
    // with friend.example second, after the trip through the text as well.
    remember_address(s, "192.168.1.20");
    remember_address(s, "friend.example");
    remember_address(s, "192.168.1.20");
    const std::string text = settings_text(s);
    const Settings again = read_text(text);
    // Comparing the texts covers every value that is written, but a value that settings_text left
    // out would be missing from both sides and go unnoticed. The checks of single fields below
    // catch that for values that differ from their defaults.
    EXPECT_EQ(settings_text(again), text);
    EXPECT_EQ(again.addresses[0], "192.168.1.20");
    EXPECT_FALSE(again.match_show);
    EXPECT_EQ(again.addresses[1], "friend.example");
    EXPECT_EQ(again.keys[0].up, KEY_Q);
    EXPECT_EQ(again.level, Level::automatic);
    EXPECT_EQ(again.relay, RelayChoice::always);
    EXPECT_EQ(again.language, LanguageChoice::polish);
    (void)d;
}

// The size is passed beside the bytes, so a NUL inside the text is seen as a byte and does not end
// it.
TEST(Settings, PlainTextIsWhatAnEditorWrites) {
    struct Row {
        const char* name;
        std::string bytes;
        bool plain;
    };
    // The NUL row gives its length, 3, because a string made from the bare literal would stop at
    // "a" and count as plain. Tab, CR and LF pass while byte 7 does not. The UTF-8 rows sit at the
    // edges: C5 lacks its second byte, ED A0 80 would be U+D800, and F4 90 80 80 would be
    // U+110000, one past the last code point.
    const Row rows[] = {
        {"ASCII", "[sound]\r\nmusic = 3\t\n", true},  {"Polish letters", "# ąćęłńóśźż\n", true},
        {"a NUL", std::string("a\0b", 3), false},     {"a control byte", "a\x07", false},
        {"a lone continuation byte", "a\x80", false}, {"a cut sequence", "\xc5", false},
        {"an overlong slash", "\xc0\xaf", false},     {"a surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(is_plain_text(r.bytes.data(), r.bytes.size()), r.plain) << r.name;
    }
}

// A configuration folder of the test's own, as $XDG_CONFIG_HOME.
struct ConfigFolder {
    std::string path;
    // mkdtemp writes the name it chose over the X's, so the template has to be a writable array
    // and not a pointer to a literal. The variable holds for the whole process, so this object
    // must exist before any settings are loaded.
    ConfigFolder() {
        char name[] = "/tmp/paddleball-config-XXXXXX";
        path = mkdtemp(name);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigFolder() {
        unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + path + "'").c_str());
    }
    // Only names the file. Neither it nor the paddleball folder is made by the constructor, which
    // lets a test begin with both missing.
    std::string file() const { return path + "/paddleball/settings.ini"; }
};

// Each row puts something at the file's path, loads it, and then saves and loads again. So it
// shows both that the defaults come back and that the path can be used afterwards.
TEST(Settings, AFileThatCannotBeReadIsSetAsideAndSaidInOneLine) {
    ConfigFolder config;
    struct Row {
        const char* name;
        std::string make; // a shell command that puts it in place
        bool set_aside;
    };
    const std::string f = config.file();
    // An empty or cut file is still text, so it is read as far as it goes and stays in place. The
    // large file is made of the letter a, not of zero bytes, so that its size alone is the reason
    // to refuse it.
    const Row rows[] = {
        {"none yet", "true", false},
        {"empty", ": > '" + f + "'", false},
        {"cut in the middle of a line", "printf '[sound]\\nmus' > '" + f + "'", false},
        {"binary garbage", "head -c 3000 /dev/urandom > '" + f + "'", true},
        {"larger than 64 kB", "head -c 70000 /dev/zero | tr '\\000' a > '" + f + "'", true},
        {"a folder", "mkdir '" + f + "'", true},
        {"a FIFO", "mkfifo '" + f + "'", true},
    };
    for (const Row& r : rows) {
        // Both the file and its .bad copy go first: a copy left by the row before would pass for
        // one made by this row. The removal is recursive because a row may have left a folder at
        // either path.
        std::system(
            ("rm -rf '" + f + "' '" + f + ".bad' && mkdir -p '" + config.path + "/paddleball'")
                .c_str());
        // Stops the test if the setup fails, since the checks below would then judge some other
        // state than the one the row names.
        ASSERT_EQ(std::system(r.make.c_str()), 0) << r.name;
        SettingsFile file;
        std::string said;
        alarm(10); // a read that waits (the FIFO) ends the test, not the run
        const Settings s = load_settings(file, said);
        alarm(0);
        // The default volume is the top step. The cut row breaks off inside the word music, so it
        // too has to give the default.
        EXPECT_EQ(s.music_volume, VOLUME_STEPS) << r.name;
        EXPECT_EQ(!said.empty(), r.set_aside) << r.name << ": " << said;
        EXPECT_EQ(access((f + ".bad").c_str(), F_OK) == 0, r.set_aside) << r.name;
        if (r.set_aside) {
            EXPECT_NE(said.find("settings.ini.bad"), std::string::npos) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << "one line";
        }
        // And the settings are kept there from then on.
        Settings changed = s;
        changed.music_volume = 4;
        // The change has to be announced before the save, and the true below asks for writing at
        // once instead of after the delay.
        settings_changed(file);
        std::string why;
        EXPECT_TRUE(keep_settings_if_due(file, changed, true, why)) << r.name << ": " << why;
        // A new SettingsFile has to take the value from the disk. 4 is not the default, so reading
        // it back proves that the file was written.
        SettingsFile again;
        EXPECT_EQ(load_settings(again, said).music_volume, 4) << r.name;
    }
    // The folder is made as the rules ask, when missing.
    std::system(("rm -rf '" + config.path + "/paddleball'").c_str());
    SettingsFile fresh;
    std::string said;
    // Called for its side effect: loading alone, with nothing saved, must already make the folder.
    load_settings(fresh, said);
    struct stat st {};
    ASSERT_EQ(stat((config.path + "/paddleball").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: everything for the owner,
    // nothing for the others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Written a moment after the last change, not at every step.
TEST(Settings, AreWrittenAMomentAfterTheLastChange) {
    ConfigFolder config;
    SettingsFile file;
    std::string said, why;
    Settings s = load_settings(file, said);
    // Eleven changes about 20 ms apart stand in for a volume being slid. Each one is announced, so
    // the delay has to count from the latest of them.
    for (int v = 0; v <= 10; ++v) {
        s.music_volume = v;
        settings_changed(file);
        // True here does not mean that the file was written: the check after the loop finds none.
        // It means that nothing failed.
        EXPECT_TRUE(keep_settings_if_due(file, s, false, why));
        usleep(20000);
    }
    EXPECT_NE(access(config.file().c_str(), F_OK), 0) << "not yet: the volume still slides";
    // Milliseconds turned into microseconds, with 50 ms to spare so that the delay has surely run
    // out.
    usleep((SETTINGS_WRITE_DELAY_MS + 50) * 1000);
    // No new change is announced here. The save that falls due is the one from the last step of
    // the loop.
    EXPECT_TRUE(keep_settings_if_due(file, s, false, why));
    SettingsFile again;
    EXPECT_EQ(load_settings(again, said).music_volume, 10);
}

// Killed at any moment while the settings are written, the file is always
// a whole one.
TEST(Settings, AKillWhileWritingLeavesAWholeFile) {
    ConfigFolder config;
    SettingsFile file;
    std::string said, why;
    Settings s = load_settings(file, said);
    s.music_volume = 0; // every file written holds volumes that add up to 10
    settings_changed(file);
    // Puts a whole file in place before the first kill, so a child that dies before finishing any
    // write still leaves one to read.
    ASSERT_TRUE(keep_settings_if_due(file, s, true, why)) << why;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop and ends only by the kill, so it cannot run on into
            // the parent's checks. The volumes go 0 and 10, 1 and 9, up to 10 and 0, then start
            // over.
            for (int n = 0;; n = (n + 1) % (VOLUME_STEPS + 1)) {
                s.music_volume = n;
                s.effects_volume = VOLUME_STEPS - n;
                settings_changed(file);
                std::string ignored;
                keep_settings_if_due(file, s, true, ignored);
            }
        }
        // Spreads the kills between 1 ms and just under 21 ms: rounds 0, 1, 2 and 3 wait 1000,
        // 8919, 16838 and 4757 microseconds. The waits are the same in each run, unlike random
        // ones.
        usleep(static_cast<useconds_t>(1000 + (round * 7919) % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so that nothing is still writing while the file is
        // read below.
        waitpid(child, &status, 0);
        const std::string text = [&] {
            std::ifstream in(config.file());
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        Settings read;
        parse_settings(text.data(), text.size(), read);
        // A file that lost its effects line after music = 3 would read as 3 and the default 10,
        // which is 13.
        EXPECT_EQ(read.music_volume + read.effects_volume, VOLUME_STEPS) << round << ": " << text;
        // Catches what the sum cannot: with music at 0, a lost effects line still adds up to 10.
        // Writing the values out again must give the very same bytes.
        EXPECT_EQ(text, settings_text(read)) << round << ": the whole file";
    }
    // A kill can leave a half-written temporary file behind. The pattern stands outside the quotes
    // so that the shell expands it.
    std::system(("rm -f '" + config.path + "/paddleball/'*.tmp-*").c_str());
}
