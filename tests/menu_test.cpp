// A menu as data, and what each event does to it: the keys whatever the
// players' bindings, the pointer, a controller's presses, a field typed in.
#include "menu.h"

#include <allegro.h>
#include <gtest/gtest.h>

// Feeds single events to menu_takes and checks both what it answers and what it leaves in the
// menu. The first test runs a table of events, each row on a fresh menu, with the item positions
// taken from picture_of and screen_item_box so that they follow the layout. The second keeps one
// menu through a run of events, since a field's text builds up from one to the next.
static MenuEvent press(int scancode, bool pad = false) {
    MenuEvent e{MenuEventKind::press};
    e.scancode = scancode;
    e.pad = pad;
    return e;
}

static MenuEvent at(MenuEventKind kind, int x, int y) {
    MenuEvent e{kind};
    e.x = x;
    e.y = y;
    return e;
}

// The actions 10, 20 and 30 differ from the indexes 0 to 2, so an answer carrying the index in
// place of the action would fail.
static Menu three() {
    Menu m;
    m.title = "t";
    m.items = {{"a", "", 10}, {"b", "", 20}, {"c", "", 30}};
    return m;
}

TEST(MenuData, EachEventLightsChoosesOrGoesBack) {
    struct Row {
        const char* name;
        MenuEvent event;
        int chosen_before;
        MenuAnswerKind kind;
        int chosen_after;
    };
    // Where the look puts the three items' bands: their middles.
    const ScreenPicture drawn = picture_of(three());
    const ScreenBox first = screen_item_box(drawn, 0);
    // The bands are taken to be of one height with no gap between them: the third's middle lies
    // two heights below the first's.
    const int x = first.x + first.w / 2, first_y = first.y + first.h / 2, height = first.h;
    const Row rows[] = {
        {"Down", press(KEY_DOWN), 0, MenuAnswerKind::moved, 1},
        {"Up wraps to the last", press(KEY_UP), 0, MenuAnswerKind::moved, 2},
        {"Down wraps to the first", press(KEY_DOWN), 2, MenuAnswerKind::moved, 0},
        {"a controller's down", press(KEY_DOWN, true), 1, MenuAnswerKind::moved, 2},
        {"Enter", press(KEY_ENTER), 1, MenuAnswerKind::chose, 1},
        {"the keypad's Enter", press(KEY_ENTER_PAD), 2, MenuAnswerKind::chose, 2},
        {"Escape", press(KEY_ESC), 1, MenuAnswerKind::back, 1},
        {"Left", press(KEY_LEFT), 1, MenuAnswerKind::left, 1},
        {"Right", press(KEY_RIGHT), 1, MenuAnswerKind::right, 1},
        {"a player's key does nothing", press(KEY_W), 1, MenuAnswerKind::none, 1},
        {"the pointer on the third", at(MenuEventKind::pointer, x, first_y + 2 * height), 0,
         MenuAnswerKind::moved, 2},
        {"the pointer where it was", at(MenuEventKind::pointer, x, first_y + 2 * height), 2,
         MenuAnswerKind::none, 2},
        {"the pointer beside the items", at(MenuEventKind::pointer, 5, first_y), 2,
         MenuAnswerKind::none, 2},
        {"a click on the second", at(MenuEventKind::click, x, first_y + height), 0,
         MenuAnswerKind::chose, 1},
        {"a click on nothing", at(MenuEventKind::click, x, 10), 0, MenuAnswerKind::none, 0},
    };
    for (const Row& r : rows) {
        Menu m = three();
        m.chosen = r.chosen_before;
        const MenuAnswer a = menu_takes(m, r.event);
        EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(r.kind)) << r.name;
        EXPECT_EQ(m.chosen, r.chosen_after) << r.name;
        // A none answer's action is not looked at. For the others it belongs to the item lit
        // afterwards: Down from item 0 gives 20.
        if (a.kind != MenuAnswerKind::none) {
            EXPECT_EQ(a.action, m.items[static_cast<size_t>(m.chosen)].action) << r.name;
        }
    }
}

TEST(MenuData, AFieldTakesPrintableCharactersAndBackspace) {
    Menu m = three();
    std::string typed;
    m.typing_item = 0;
    m.typed = &typed;
    m.typed_max = 5;
    EXPECT_TRUE(menu_is_typing(m));
    // 1 and 9 are taken, the space and 0x105 dropped, then 2, the dot and 1 fill the five places;
    // 6 and 8 find no room.
    for (int c : {int('1'), int('9'), int(' '), 0x105 /* ą */, int('2'), int('.'), int('1'),
                  int('6'), int('8')}) {
        MenuEvent e{MenuEventKind::character};
        e.character = c;
        menu_takes(m, e);
    }
    EXPECT_EQ(typed, "192.1") << "printable ASCII only, at most typed_max";
    menu_takes(m, press(KEY_BACKSPACE));
    EXPECT_EQ(typed, "192.");
    EXPECT_EQ(m.items[0].value, "192.");
    EXPECT_EQ(static_cast<int>(menu_takes(m, press(KEY_ENTER)).kind),
              static_cast<int>(MenuAnswerKind::chose));
    menu_takes(m, press(KEY_DOWN));
    EXPECT_FALSE(menu_is_typing(m)) << "another item lit: no typing";
    MenuEvent e{MenuEventKind::character};
    e.character = 'x';
    // Four of the five places are filled, so x is refused because the field is not lit and not for
    // want of room.
    menu_takes(m, e);
    EXPECT_EQ(typed, "192.");
}
