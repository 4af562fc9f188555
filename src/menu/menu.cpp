// One piece of code for every menu: see menu.h.
#include "menu.h"

#include "render.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>

static const int PICTURE_W = 640;
static const int TITLE_Y = 56;
static const int LINES_Y = 104;
static const int LINE_H = 12;
static const int NOTE_Y = 446;
static const int BAND_W = 560;
// Few items: large, far apart; many: small, and a window of them that
// scrolls with the one lit.
static const int FEW_ITEMS = 7;
static const int LARGE_ITEM_H = 40;
static const int SMALL_ITEM_H = 22;
static const int SMALL_ITEMS_SHOWN = 14;
static const int ITEMS_BOTTOM = 430;
static const int TRANSPARENT = -1;

struct ItemLayout {
    int top, height, first, shown, text_times;
};

static ItemLayout layout_of(const Menu& menu) {
    const int count = static_cast<int>(menu.items.size());
    ItemLayout l{};
    const bool few = count <= FEW_ITEMS;
    l.height = few ? LARGE_ITEM_H : SMALL_ITEM_H;
    l.text_times = few ? 2 : 1;
    l.shown = few ? count : std::min(count, SMALL_ITEMS_SHOWN);
    l.first = std::max(0, std::min(menu.chosen - l.shown / 2, count - l.shown));
    // Centred in the room between the lines and the foot.
    const int room_top = LINES_Y + static_cast<int>(menu.lines.size() + 1) * LINE_H;
    l.top = room_top + std::max(0, (ITEMS_BOTTOM - room_top - l.shown * l.height) / 2);
    return l;
}

int menu_item_at(const Menu& menu, int x, int y) {
    const ItemLayout l = layout_of(menu);
    if (x < (PICTURE_W - BAND_W) / 2 || x >= (PICTURE_W + BAND_W) / 2 || y < l.top) {
        return -1;
    }
    const int row = (y - l.top) / l.height;
    return row < l.shown ? l.first + row : -1;
}

static MenuAnswer answer(const Menu& menu, MenuAnswerKind kind) {
    MenuAnswer a;
    a.kind = kind;
    if (!menu.items.empty()) {
        a.action = menu.items[static_cast<size_t>(menu.chosen)].action;
    }
    return a;
}

bool menu_is_typing(const Menu& menu) {
    return menu.typed && menu.chosen == menu.typing_item;
}

MenuAnswer menu_takes(Menu& menu, const MenuEvent& event) {
    const int count = static_cast<int>(menu.items.size());
    if (menu_is_typing(menu)) {
        std::string& t = *menu.typed;
        if (event.kind == MenuEventKind::character) {
            if (event.character > ' ' && event.character <= '~' && t.size() < menu.typed_max) {
                t += static_cast<char>(event.character);
                menu.items[static_cast<size_t>(menu.chosen)].value = t;
                return answer(menu, MenuAnswerKind::moved);
            }
            return MenuAnswer{};
        }
        if (event.kind == MenuEventKind::press && event.scancode == KEY_BACKSPACE) {
            if (!t.empty()) {
                t.pop_back();
                menu.items[static_cast<size_t>(menu.chosen)].value = t;
                return answer(menu, MenuAnswerKind::moved);
            }
            return MenuAnswer{};
        }
    }
    if (event.kind == MenuEventKind::pointer || event.kind == MenuEventKind::click) {
        const int at = menu_item_at(menu, event.x, event.y);
        if (at < 0) {
            return MenuAnswer{};
        }
        const bool moved = at != menu.chosen;
        menu.chosen = at;
        if (event.kind == MenuEventKind::click) {
            return answer(menu, MenuAnswerKind::chose);
        }
        return moved ? answer(menu, MenuAnswerKind::moved) : MenuAnswer{};
    }
    if (event.kind != MenuEventKind::press) {
        return MenuAnswer{};
    }
    switch (event.scancode) {
    case KEY_UP:
    case KEY_DOWN:
        if (count == 0) {
            return MenuAnswer{};
        }
        menu.chosen = (menu.chosen + (event.scancode == KEY_UP ? count - 1 : 1)) % count;
        return answer(menu, MenuAnswerKind::moved);
    case KEY_ENTER:
    case KEY_ENTER_PAD:
        return count == 0 ? MenuAnswer{} : answer(menu, MenuAnswerKind::chose);
    case KEY_LEFT:
        return count == 0 ? MenuAnswer{} : answer(menu, MenuAnswerKind::left);
    case KEY_RIGHT:
        return count == 0 ? MenuAnswer{} : answer(menu, MenuAnswerKind::right);
    case KEY_ESC:
        return answer(menu, MenuAnswerKind::back);
    default:
        return MenuAnswer{};
    }
}

// The font's 8x8 glyphs drawn into a strip and enlarged by whole pixels.
void draw_large_text(BITMAP* target, const std::string& text, int cx, int y, int times,
                     int colour) {
    static BITMAP* strip = nullptr; // made once: nothing is made while a menu runs
    if (!strip) {
        strip = create_bitmap(PICTURE_W, text_height(font));
    }
    const int w = std::min(PICTURE_W, text_length(font, text.c_str()));
    clear_to_color(strip, bitmap_mask_color(strip));
    textout_ex(strip, font, text.c_str(), 0, 0, colour, TRANSPARENT);
    masked_stretch_blit(strip, target, 0, 0, w, text_height(font), cx - w * times / 2, y, w * times,
                        text_height(font) * times);
}

static void draw_item(BITMAP* b, const MenuItem& item, int y, int h, bool lit, int times) {
    const int left = (PICTURE_W - BAND_W) / 2;
    if (lit) {
        rectfill(b, left, y + 2, left + BAND_W - 1, y + h - 3, makecol(255, 255, 160));
        rect(b, left, y + 2, left + BAND_W - 1, y + h - 3, makecol(0, 0, 0));
    }
    const std::string text = item.value.empty() ? item.text : item.text + ": " + item.value;
    draw_large_text(b, text, PICTURE_W / 2, y + (h - 8 * times) / 2, times, makecol(0, 0, 0));
}

// PADDLEBALL_SCREEN_TEXT=FILE: the text of every screen as it is shown,
// written to FILE (the lit item marked with "> "), so that a test or a
// screen reader can follow the menus.
static void write_screen_text(const Menu& menu) {
    static const char* path = std::getenv("PADDLEBALL_SCREEN_TEXT"); // looked up once
    if (!path || !*path) {
        return;
    }
    std::string text = "title " + menu.title + "\n";
    for (const std::string& line : menu.lines) {
        text += "line " + line + "\n";
    }
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        text += std::string(static_cast<int>(i) == menu.chosen ? "> " : "  ") + item.text +
                (item.value.empty() ? "" : ": " + item.value) + "\n";
    }
    if (!menu.note.empty()) {
        text += "note " + menu.note + "\n";
    }
    write_screen_text_file(text);
}

void draw_menu(const GameAssets& assets, const Menu& menu, const MatchState* field) {
    write_screen_text(menu);
    BITMAP* b = assets.buffer;
    const int black = makecol(0, 0, 0);
    if (menu.over_field && field) {
        compose_frame(*field, assets);
        // A pale panel over the field, the match still to be seen around it.
        rectfill(b, 40, 30, 599, 459, makecol(200, 200, 200));
        rect(b, 40, 30, 599, 459, black);
    } else {
        clear_to_color(b, makecol(150, 150, 150));
    }
    draw_large_text(b, menu.title, PICTURE_W / 2, TITLE_Y, 3, black);
    for (size_t i = 0; i < menu.lines.size(); ++i) {
        textout_centre_ex(b, font, menu.lines[i].c_str(), PICTURE_W / 2,
                          LINES_Y + static_cast<int>(i) * LINE_H, black, TRANSPARENT);
    }
    const ItemLayout l = layout_of(menu);
    for (int row = 0; row < l.shown; ++row) {
        const int i = l.first + row;
        draw_item(b, menu.items[static_cast<size_t>(i)], l.top + row * l.height, l.height,
                  i == menu.chosen, l.text_times);
    }
    if (l.first > 0) {
        textout_centre_ex(b, font, "^", PICTURE_W / 2, l.top - 10, black, TRANSPARENT);
    }
    if (l.first + l.shown < static_cast<int>(menu.items.size())) {
        textout_centre_ex(b, font, "v", PICTURE_W / 2, l.top + l.shown * l.height, black,
                          TRANSPARENT);
    }
    if (!menu.note.empty()) {
        textout_centre_ex(b, font, menu.note.c_str(), PICTURE_W / 2, NOTE_Y, black, TRANSPARENT);
    }
    show_whole_picture(assets);
}
