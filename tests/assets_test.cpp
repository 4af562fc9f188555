/*
 * Loads the game's media in child processes from a working folder that starts without them, and
 * checks the exit status and the text on standard error. Files are added in the order of
 * MEDIA_ASSETS, so the first one still missing decides the text. A last test loads one image in
 * this process and looks at its pixels.
 */
#include "assets.h"
#include "support.h"

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

// Run in a child, so the impossible colour depth does not reach the later loads.
static void load_with_no_room_for_the_buffer() {
    start_library_without_display();
    set_color_depth(13); // no such depth: create_bitmap gives nothing back
    load_assets_and_stop();
}

TEST(Assets, EachMissingFileGivesItsTextInLoadingOrder) {
    WorkingMediaDir media;
    const ChildResult buffer = run_in_child(load_with_no_room_for_the_buffer);
    EXPECT_EQ(buffer.exit_status, 0);
    EXPECT_EQ(buffer.err, std::string(BUFFER_TEXT) + "\n");
    // Every file present up to the one that is missing: that one's text.
    for (const MediaAsset& a : MEDIA_ASSETS) {
        // The load runs before its file is added, so entry i is tried with entries 0 to i-1
        // present.
        const ChildResult r = run_in_child(load_assets_and_stop);
        EXPECT_EQ(r.exit_status, 0) << a.path;
        EXPECT_EQ(r.err, std::string(a.text) + "\n") << a.path;
        media.add(a.path);
    }
    // Failed loads exit with 0 here and a full one with 42, so the status alone tells them apart.
    const ChildResult all = run_in_child(load_assets_and_stop);
    EXPECT_EQ(all.exit_status, 42);
    EXPECT_EQ(all.err, "");
}

TEST(Assets, WithOnlyTheHitSoundMissingEverythingElseLoads) {
    WorkingMediaDir media;
    // Stops one short of the end: the table's last entry is the hit sound, the one left out.
    for (size_t i = 0; i + 1 < std::size(MEDIA_ASSETS); ++i) {
        media.add(MEDIA_ASSETS[i].path);
    }
    const ChildResult r = run_in_child(load_assets_and_stop);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "nie mogę załadować dzwieku Vizi !\n");
}

TEST(Assets, ImagesAreConvertedTo16Bits) {
    WorkingMediaDir media;
    media.add("sprites/ball.bmp");
    start_library_without_display();
    BITMAP* b = load_bmp("sprites/ball.bmp", default_palette);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bitmap_color_depth(b), 16);
    EXPECT_EQ(b->w, 15);
    EXPECT_EQ(getpixel(b, 0, 0), makecol(10, 20, 30));
    destroy_bitmap(b);
}
