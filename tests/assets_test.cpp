#include "assets.h"
#include "media_writer.h"
#include "support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A scratch working directory with the media folders, for one test.
struct MediaDir {
    std::string saved_cwd;
    std::string dir;
    MediaDir() {
        char cwd[4096];
        saved_cwd = getcwd(cwd, sizeof cwd);
        char tmpl[] = "/tmp/paddleball-assets-XXXXXX";
        dir = mkdtemp(tmpl);
        for (const char* sub : {"sprites", "backgrounds", "music", "sound"}) {
            mkdir((dir + "/" + sub).c_str(), 0755);
        }
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~MediaDir() {
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void add(const char* path) {
        const std::string p = path;
        if (p.size() > 4 && p.substr(p.size() - 4) == ".bmp") {
            ASSERT_TRUE(write_file(p, bmp_bytes(make_image(15, 15, Rgb{10, 20, 30}))));
        } else {
            ASSERT_TRUE(write_file(p, wav_bytes(std::vector<int16_t>(100, 0), 22050)));
        }
    }
};

static void load_with_no_room_for_the_buffer() {
    start_library_without_display();
    set_color_depth(13); // no such depth: create_bitmap gives nothing back
    load_assets_and_stop();
}

TEST(Assets, EachMissingFileGivesItsTextInLoadingOrder) {
    MediaDir media;
    const ChildResult buffer = run_in_child(load_with_no_room_for_the_buffer);
    EXPECT_EQ(buffer.exit_status, 0);
    EXPECT_EQ(buffer.err, std::string(BUFFER_TEXT) + "\n");
    // Every file present up to the one that is missing: that one's text.
    for (const MediaAsset& a : MEDIA_ASSETS) {
        const ChildResult r = run_in_child(load_assets_and_stop);
        EXPECT_EQ(r.exit_status, 0) << a.path;
        EXPECT_EQ(r.err, std::string(a.text) + "\n") << a.path;
        media.add(a.path);
    }
    const ChildResult all = run_in_child(load_assets_and_stop);
    EXPECT_EQ(all.exit_status, 42);
    EXPECT_EQ(all.err, "");
}

TEST(Assets, WithOnlyTheHitSoundMissingEverythingElseLoads) {
    MediaDir media;
    for (size_t i = 0; i + 1 < std::size(MEDIA_ASSETS); ++i) {
        media.add(MEDIA_ASSETS[i].path);
    }
    const ChildResult r = run_in_child(load_assets_and_stop);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "nie mogę załadować dzwieku Vizi !\n");
}

TEST(Assets, ImagesAreConvertedTo16Bits) {
    MediaDir media;
    media.add("sprites/ball.bmp");
    start_library_without_display();
    BITMAP* b = load_bmp("sprites/ball.bmp", default_palette);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bitmap_color_depth(b), 16);
    EXPECT_EQ(b->w, 15);
    EXPECT_EQ(getpixel(b, 0, 0), makecol(10, 20, 30));
    destroy_bitmap(b);
}
