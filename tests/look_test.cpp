// The look of the screens outside the match: where each part lies, the
// pixels it is drawn with over the field, and the text it writes.
#include "look.h"
#include "look_pictures.h"
#include "match.h"
#include "render.h"
#include "support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

static ScreenPicture with_items(int count, int lit) {
    ScreenPicture p;
    p.title = "Ustawienia";
    for (int i = 0; i < count; ++i) {
        p.items.push_back("pozycja " + std::to_string(i));
    }
    p.lit = lit;
    p.keys = KEYS_CHOOSE;
    return p;
}

// Every item shown is found where its band is drawn, inside the panel,
// above the foot line, none over another; the lit one is always shown.
TEST(Look, EveryItemIsFoundWhereItsBandIs) {
    struct Row {
        const char* name;
        ScreenPicture picture;
    };
    ScreenPicture lines = with_items(4, 0);
    lines.lines = {"Wybierz grę z sieci domowej albo wpisz nazwę lub adres IPv4",
                   "gry, która czeka, i naciśnij Enter.", ""};
    lines.note = "Najpierw wpisz adres.";
    ScreenPicture wait = with_items(2, 1);
    wait.waited_ms = 12345;
    wait.codes = {{"Kod meczu", "K7QM-2XRP-H4", "skopiowano do schowka"}};
    const Row rows[] = {
        {"three", with_items(3, 1)},
        {"seven, the last lit", with_items(7, 6)},
        {"fifteen", with_items(15, 14)},
        {"forty, the first lit", with_items(40, 0)},
        {"forty, the middle lit", with_items(40, 20)},
        {"forty, the last lit", with_items(40, 39)},
        {"lines and a note", lines},
        {"a code and a wait", wait},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ScreenPicture& p = r.picture;
        const ScreenBox panel = screen_panel_box(p);
        EXPECT_GE(panel.x, 0);
        EXPECT_LE(panel.x + panel.w, 640);
        EXPECT_GE(panel.y, 0);
        EXPECT_LE(panel.y + panel.h, 458) << "the foot line stays below the panel";
        int shown = 0, last_bottom = -1;
        for (int i = 0; i < static_cast<int>(p.items.size()); ++i) {
            const ScreenBox b = screen_item_box(p, i);
            if (b.w == 0) {
                EXPECT_NE(i, p.lit) << "the lit item is always shown";
                EXPECT_EQ(screen_item_at(p, 320, 0), -1);
                continue;
            }
            ++shown;
            EXPECT_GE(b.x, panel.x);
            EXPECT_LE(b.x + b.w, panel.x + panel.w);
            EXPECT_GE(b.y, panel.y);
            EXPECT_LE(b.y + b.h, panel.y + panel.h);
            EXPECT_GE(b.y, last_bottom) << "item " << i << " over the one before";
            last_bottom = b.y + b.h;
            EXPECT_EQ(screen_item_at(p, b.x + b.w / 2, b.y + b.h / 2), i);
            EXPECT_EQ(screen_item_at(p, b.x, b.y), i);
            EXPECT_EQ(screen_item_at(p, b.x + b.w - 1, b.y + b.h - 1), i);
            EXPECT_EQ(screen_item_at(p, b.x - 1, b.y + b.h / 2), -1) << "left of the band";
            EXPECT_EQ(screen_item_at(p, b.x + b.w, b.y + b.h / 2), -1) << "right of the band";
        }
        EXPECT_GT(shown, 0);
        EXPECT_LE(shown, 15);
    }
}

TEST(Look, TheScreensTextSaysWhatItShows) {
    ScreenPicture p;
    p.title = "Mecz przez internet";
    p.lines = {"Drugi gracz wpisuje: paddleball --join-code K7QM-2XRP-H4"};
    p.codes = {{"Kod meczu", "K7QM-2XRP-H4", "skopiowano do schowka"},
               {"Kod dla widzów", "W4TC-HXYZ-AB", ""}};
    p.items = {"Wznów", "Menu"};
    p.lit = 1;
    p.note = "Nie mogę zapisać ustawień";
    p.keys = KEYS_WAITING;
    p.waited_ms = 5000; // the seconds are the picture's alone
    p.demo = true;
    EXPECT_EQ(screen_text(p), "title Mecz przez internet\n"
                              "line Drugi gracz wpisuje: paddleball --join-code K7QM-2XRP-H4\n"
                              "line Kod meczu: K7QM-2XRP-H4\n"
                              "line skopiowano do schowka\n"
                              "line Kod dla widzów: W4TC-HXYZ-AB\n"
                              "  Wznów\n"
                              "> Menu\n"
                              "note Nie mogę zapisać ustawień\n"
                              "keys Escape kończy.\n"
                              "demo\n");
}

static int brightness(int c) {
    return getr(c) + getg(c) + getb(c);
}

// Over the field: the pitch as it is around the panel, dimmed inside it,
// the border in the field's line colour, the lit item's band in the left
// paddle's colour with the ball beside it, light text with a dark rim;
// and nothing of it once it is taken away.
TEST(Look, AScreenOverTheFieldIsDrawnInTheGamesLook) {
    Fixture f;
    free_look_pictures(); // made again from this fixture's pictures
    MatchState state{};
    init_match(state);
    ScreenPicture p = with_items(3, 1);
    p.lines = {"linia"};
    screen_over_frames(f.assets, p);
    compose_frame(state, f.assets);
    BITMAP* b = f.assets.buffer;
    const int field = makecol(0, 100, 0);
    const ScreenBox panel = screen_panel_box(p);
    const ScreenBox band = screen_item_box(p, 1);
    EXPECT_EQ(getpixel(b, panel.x - 3, panel.y + panel.h / 2), field) << "the pitch around";
    const int inside = getpixel(b, panel.x + 4, panel.y + panel.h / 2);
    EXPECT_EQ(getr(inside), 0);
    EXPECT_NEAR(getg(inside), 100 * 3 / 8, 5) << "dimmed inside the panel";
    EXPECT_EQ(getpixel(b, panel.x, panel.y + 20), line_colour(f.assets)) << "the border";
    EXPECT_EQ(getpixel(b, band.x + 3, band.y + band.h / 2), makecol(200, 0, 0)) << "the band";
    EXPECT_EQ(getpixel(b, band.x + 10 + 7, band.y + band.h / 2), makecol(255, 255, 255))
        << "the ball beside the lit item";
    const ScreenBox other = screen_item_box(p, 0);
    EXPECT_NE(getpixel(b, other.x + 3, other.y + other.h / 2), makecol(200, 0, 0))
        << "no band under an item not lit";
    // The lit item's text: light strokes, each with a dark rim beside it.
    int light = 0, rimmed = 0;
    for (int y = band.y; y < band.y + band.h; ++y) {
        for (int x = band.x + 40; x < band.x + band.w - 40; ++x) {
            if (brightness(getpixel(b, x, y)) > 700) {
                ++light;
                rimmed += brightness(getpixel(b, x - 1, y)) < 60 ||
                          brightness(getpixel(b, x + 1, y)) < 60 ||
                          brightness(getpixel(b, x, y - 1)) < 60 ||
                          brightness(getpixel(b, x, y + 1)) < 60;
            }
        }
    }
    EXPECT_GT(light, 100);
    EXPECT_GT(rimmed, light / 4);

    end_screen_over_frames();
    compose_frame(state, f.assets);
    EXPECT_EQ(getpixel(b, panel.x + 4, panel.y + panel.h / 2), field);
    EXPECT_EQ(getpixel(b, band.x + 3, band.y + band.h / 2), field);
}

// The dimmed pictures keep three eighths of every channel, at the game's
// 16 bits and at any other depth; never the mask colour.
TEST(Look, DimmingKeepsThreeEighthsOfEveryChannel) {
    start_library_without_display();
    struct Row {
        int r, g, b;
    };
    const Row colours[] = {{0, 0, 0},    {255, 255, 255}, {255, 0, 255}, {215, 225, 215},
                           {18, 70, 40}, {150, 150, 150}, {8, 4, 8}};
    for (int depth : {16, 24, 32}) {
        BITMAP* from = create_bitmap_ex(depth, 8, 1);
        BITMAP* to = create_bitmap_ex(depth, 8, 1);
        for (int i = 0; i < 7; ++i) {
            putpixel(from, i, 0, makecol_depth(depth, colours[i].r, colours[i].g, colours[i].b));
        }
        dim_picture(from, to);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", colour " + std::to_string(i));
            const int in = getpixel(from, i, 0), out = getpixel(to, i, 0);
            EXPECT_NEAR(getr_depth(depth, out), getr_depth(depth, in) * 3 / 8, 9);
            EXPECT_NEAR(getg_depth(depth, out), getg_depth(depth, in) * 3 / 8, 5);
            EXPECT_NEAR(getb_depth(depth, out), getb_depth(depth, in) * 3 / 8, 9);
            EXPECT_NE(out, bitmap_mask_color(to));
        }
        destroy_bitmap(from);
        destroy_bitmap(to);
    }
}
