// One piece of code for every menu: see menu.h.
#include "menu.h"

#include "translation.h"

#include <allegro.h>

// Turns a Menu into a picture and turns input events into answers, keeping the lit item in
// menu.chosen between calls. Drawing and finding the item under the pointer both go through the
// same picture, so a click lands on what is shown. Whenever there are items, `chosen` must be a
// valid index, because it is used unchecked.
ScreenPicture picture_of(const Menu& menu) {
    ScreenPicture p;
    p.title = menu.title;
    p.title_picture = menu.title_picture;
    p.lines = menu.lines;
    p.large_line = menu.large_line;
    bool values = false;
    for (const MenuItem& item : menu.items) {
        p.items.push_back(item.value.empty() ? item.text : item.text + ": " + item.value);
        values = values || !item.value.empty();
    }
    p.lit = menu.items.empty() ? -1 : menu.chosen;
    p.note = menu.note;
    // The first match wins: the menu's own line, nothing for a menu without items, then typing,
    // then changing if at least one item has a value. A menu with a typing field shows the typing
    // line even while another item is lit.
    p.keys = !menu.keys.empty()   ? menu.keys
             : menu.items.empty() ? ""
             : menu.typed         ? tr(KEYS_TYPE)
             : values             ? tr(KEYS_CHANGE)
                                  : tr(KEYS_CHOOSE);
    return p;
}

int menu_item_at(const Menu& menu, int x, int y) {
    return screen_item_at(picture_of(menu), x, y);
}

// Reads the action from the lit item, so callers move `chosen` before calling. A menu without
// items answers with action 0.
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

// Typing gets the event first, then the pointer, then the keys. While typing, presses other than
// Backspace fall through, so Enter, the arrows and Escape still work.
MenuAnswer menu_takes(Menu& menu, const MenuEvent& event) {
    const int count = static_cast<int>(menu.items.size());
    if (menu_is_typing(menu)) {
        std::string& t = *menu.typed;
        if (event.kind == MenuEventKind::character) {
            // Space is refused along with control and non-ASCII characters, and a full field
            // ignores the rest.
            if (event.character > ' ' && event.character <= '~' && t.size() < menu.typed_max) {
                t += static_cast<char>(event.character);
                // The item holds its own copy of the text, so it is renewed with every edit;
                // `moved` reports the edit although the light stays put.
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
        // The item is lit before a click is answered, so a click chooses it even if another was
        // lit. A pointer moving within the lit item answers none.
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
        // Wraps at both ends: with 7 items, Up from 0 gives (0 + 6) % 7 = 6 and Down from 6 gives
        // 0. Adding count - 1 keeps the sum from going negative.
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

void draw_menu(const GameAssets& assets, const Menu& menu, const MatchState* field) {
    draw_screen(assets, picture_of(menu), menu.over_field ? field : nullptr);
}
