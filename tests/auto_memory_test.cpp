// What auto learnt, kept in a file of the player's own: whatever the file
// holds, it reads as a memory within its bounds or as nothing learnt, and
// what is written reads back the same.
#include "atomic_file.h"
#include "auto_memory_file.h"
#include "support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Exercises the path from the text of a memory file to the counts for the two sides and back,
// first in memory and then through real files under a temporary state folder. Parsing is checked
// row by row, then keeping and loading, then what happens when something unsuitable stands at the
// file's path, and last a writer killed partway. The tests on disk share the process's environment
// and one file name, so the order of keeping, loading and replacing the file matters. Nothing
// learnt shows as zero flights, which is why the kept memories use at least one.
TEST(AutoMemoryFile, ReadsWhatMakesSenseAndNothingElse) {
    struct Row {
        const char* name;
        std::string text;
        AutoMemory left, right;
    };
    // The text names flights before misses, while AutoMemory is initialised with misses first: 140
    // flights and 12 misses are written {12, 140} in the rows.
    const std::string both =
        "[left]\nflights = 140\nmisses = 12\n[right]\nflights = 30\nmisses = 9\n";
    const Row rows[] = {
        {"both sides", both, {12, 140}, {9, 30}},
        {"empty", "", {}, {}},
        {"spaces, tabs and CRLF", "  [right] \r\n\tmisses=3 \r\nflights =  400\r\n", {}, {3, 400}},
        {"comments", "# [left]\n; flights = 5\n[left]\nflights = 5\nmisses = 1\n", {1, 5}, {}},
        {"one count missing", "[left]\nflights = 140\n", {}, {}},
        {"more misses than flights", "[left]\nflights = 10\nmisses = 11\n", {}, {}},
        {"past the bound", "[left]\nflights = 401\nmisses = 1\n", {}, {}},
        {"negative", "[left]\nflights = 10\nmisses = -1\n", {}, {}},
        {"not a number", "[left]\nflights = ten\nmisses = 1\n", {}, {}},
        {"a number and more", "[left]\nflights = 10 flights\nmisses = 1\n", {}, {}},
        {"too many digits", "[left]\nflights = 00000000000010\nmisses = 1\n", {}, {}},
        {"a key twice: the last", "[left]\nflights = 10\nflights = 20\nmisses = 2\n", {2, 20}, {}},
        {"outside any section", "flights = 10\nmisses = 1\n", {}, {}},
        {"another section", "[top]\nflights = 10\nmisses = 1\n", {}, {}},
        {"no newline at the end", "[right]\nflights = 7\nmisses = 7", {}, {7, 7}},
        {"a line of 100,000 characters",
         "[left]\nflights = 10\nmisses = 1\n" + std::string(100000, 'x'),
         {},
         {}},
        {"binary", std::string("\0\xff[left]\0\nflights = 1\n\x80", 20), {}, {}},
        {"a NUL inside", std::string("[left]\nflights = 1\0\nmisses = 0\n", 27), {}, {}},
    };
    for (const Row& r : rows) {
        // The length goes along with the pointer, so a NUL byte within a row's text does not mark
        // its end.
        const AutoMemories m = parse_auto_memories(r.text.data(), r.text.size());
        EXPECT_EQ(m.by_person_side[0].misses, r.left.misses) << r.name;
        EXPECT_EQ(m.by_person_side[0].flights, r.left.flights) << r.name;
        EXPECT_EQ(m.by_person_side[1].misses, r.right.misses) << r.name;
        EXPECT_EQ(m.by_person_side[1].flights, r.right.flights) << r.name;
    }
    const AutoMemories m = parse_auto_memories(both.data(), both.size());
    const std::string text = auto_memories_text(m);
    const AutoMemories again = parse_auto_memories(text.data(), text.size());
    EXPECT_EQ(again.by_person_side[0].flights, 140);
    EXPECT_EQ(again.by_person_side[1].misses, 9);
}

TEST(AutoMemoryFile, IsKeptForEachSideAndReadBack) {
    StateFolder state;
    // This load has to come before the first keep, as it expects zeros from a folder where no
    // memory has been kept.
    EXPECT_EQ(load_auto_memories().by_person_side[0].flights, 0) << "nothing learnt yet";
    std::string why;
    ASSERT_TRUE(keep_auto_memory(1, Rules::classic, AutoMemory{12, 140}, why)) << why;
    // Keeping one side must carry the other over: the load below still expects 12 of 140 for side
    // 1 after side 2 is written. Sides count from 1 here and from 0 in by_person_side.
    ASSERT_TRUE(keep_auto_memory(2, Rules::classic, AutoMemory{3, 50}, why)) << why;
    const AutoMemories m = load_auto_memories();
    EXPECT_EQ(m.by_person_side[0].misses, 12);
    EXPECT_EQ(m.by_person_side[0].flights, 140);
    EXPECT_EQ(m.by_person_side[1].misses, 3);
    EXPECT_EQ(m.by_person_side[1].flights, 50);
    // By the arcade rules apart: the classic memory stays as it was, and a
    // file of classic matches only keeps today's text.
    const std::string classic_text = auto_memories_text(m);
    EXPECT_EQ(classic_text.find("arcade"), std::string::npos) << classic_text;
    ASSERT_TRUE(keep_auto_memory(1, Rules::arcade, AutoMemory{30, 120}, why)) << why;
    AutoMemories both = load_auto_memories();
    EXPECT_EQ(memory_of(both, Rules::arcade, 1).misses, 30);
    EXPECT_EQ(memory_of(both, Rules::arcade, 1).flights, 120);
    // A side without an arcade memory reads as zero and does not borrow its classic one, here 50
    // flights.
    EXPECT_EQ(memory_of(both, Rules::arcade, 2).flights, 0);
    EXPECT_EQ(memory_of(both, Rules::classic, 1).misses, 12);
    EXPECT_EQ(memory_of(both, Rules::classic, 2).flights, 50);
    struct stat st {};
    ASSERT_EQ(stat((state.path + "/state/paddleball").c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "folders made 0700";
    EXPECT_EQ(
        access((state.file("auto-level.ini") + ".tmp-" + std::to_string(getpid())).c_str(), F_OK),
        -1)
        << "no temporary file left";
}

// Whatever stands where the file should be: nothing learnt, and no wait.
TEST(AutoMemoryFile, AnythingButASmallFileIsNothingLearnt) {
    StateFolder state;
    std::string why;
    // This keep also creates the folder, which the shell commands below need before they can put
    // anything at the file's path.
    ASSERT_TRUE(keep_auto_memory(1, Rules::classic, AutoMemory{1, 10}, why)) << why;
    const std::string file = state.file("auto-level.ini");
    struct Row {
        const char* name;
        std::string make; // a shell command that puts it there
    };
    // The size row goes over 65,536 bytes with 70,000. The unreadable row holds a section without
    // counts, so it gives zero even to a user whom permissions do not stop.
    const Row rows[] = {
        {"a folder", "mkdir '" + file + "'"},
        {"a FIFO nobody writes", "mkfifo '" + file + "'"},
        {"larger than 64 kB", "head -c 70000 /dev/zero > '" + file + "'"},
        {"unreadable", "echo '[left]' > '" + file + "' && chmod 000 '" + file + "'"},
        {"a link to /dev/zero", "ln -s /dev/zero '" + file + "'"},
    };
    for (const Row& r : rows) {
        // The previous row's object must go first, or mkdir, mkfifo and ln would fail on the
        // existing name. For the link, only the link itself is removed.
        std::system(("rm -rf '" + file + "'").c_str());
        ASSERT_EQ(std::system(r.make.c_str()), 0) << r.name;
        alarm(10); // a read that waits (on the FIFO) ends the test, not the run
        const int flights = load_auto_memories().by_person_side[0].flights;
        // Cancels the pending alarm, which would otherwise go off during a later row or test.
        alarm(0);
        EXPECT_EQ(flights, 0) << r.name;
    }
    // A folder where the file should be cannot be replaced: said, not crashed.
    std::system(("rm -rf '" + file + "' && mkdir '" + file + "'").c_str());
    EXPECT_FALSE(keep_auto_memory(1, Rules::classic, AutoMemory{1, 10}, why));
    EXPECT_NE(why.find("auto-level.ini"), std::string::npos) << why;
    // A relative $XDG_STATE_HOME is ignored, as the rules say: the home's.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    // Copied into a string before HOME is changed, since the pointer from getenv may not survive
    // setenv.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", state.path.c_str(), 1);
    // This succeeds although a folder still blocks the earlier path, because the file now belongs
    // under the new HOME.
    ASSERT_TRUE(keep_auto_memory(2, Rules::classic, AutoMemory{2, 20}, why)) << why;
    EXPECT_EQ(access((state.path + "/.local/state/paddleball/auto-level.ini").c_str(), R_OK), 0);
    setenv("HOME", home.c_str(), 1);
}

// Killed at any moment while it writes, the file is always a whole one: the
// last written, or the one before.
TEST(AutoMemoryFile, AKillWhileWritingLeavesAWholeFile) {
    StateFolder state;
    std::string why;
    // A child may be killed before it finishes its first write, so a whole file has to be there
    // already.
    ASSERT_TRUE(keep_auto_memory(1, Rules::classic, AutoMemory{0, 1}, why)) << why;
    // The fixed seed repeats the same series of delays on every run, though where each kill lands
    // still depends on scheduling.
    std::mt19937 random(9);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the parent's checks; only
            // the signal ends it. The count goes from 1 up to the maximum and back to 1, never
            // through 0.
            for (int n = 1;; n = n % AUTO_MEMORY_MAX_FLIGHTS + 1) {
                std::string ignored;
                // Misses are derived from flights, 7 giving 3, so the parent can tell a matching
                // pair without knowing which write came last.
                keep_auto_memory(1, Rules::classic, AutoMemory{n / 2, n}, ignored);
            }
        }
        // Waits between 1,000 and 20,999 microseconds, so that the kills fall at different points
        // of the writing.
        usleep(static_cast<useconds_t>(1000 + random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it has stopped writing before the file is read.
        waitpid(child, &status, 0);
        std::string text;
        ASSERT_TRUE(read_small_file(state.file("auto-level.ini"), AUTO_MEMORY_FILE_MAX_BYTES, text))
            << round;
        const AutoMemories m = parse_auto_memories(text.data(), text.size());
        const int n = m.by_person_side[0].flights;
        ASSERT_GE(n, 1) << round << ": " << text;
        EXPECT_EQ(m.by_person_side[0].misses, n == 1 ? 0 : n / 2) << round;
        // Parsing alone could overlook stray or missing text around valid counts; writing the
        // parsed memory out again and comparing catches that.
        EXPECT_EQ(text, auto_memories_text(m)) << round << ": the whole file";
    }
    // A killed child can leave a temporary file under its own process number. The pattern stands
    // outside the quotes so that the shell expands it.
    std::system(("rm -f '" + state.path + "/state/paddleball/'*.tmp-*").c_str());
}
