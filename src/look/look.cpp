// Every screen outside the match, in one look: see look.h. A screen is laid
// out as a column (the title, its lines, the codes, the items, a wait's
// ball, the note) centred on a panel that is just as large as it needs,
// so that the pitch (or the title's demo) is seen around it.
#include "look.h"

#include "look_media.h"
#include "look_pictures.h"
#include "look_text.h"
#include "render.h"
#include "translation.h"

#include <algorithm>
#include <allegro.h>

const char* const KEYS_CHOOSE = TR_NOOP("Enter wybiera · Escape wraca");
const char* const KEYS_CHANGE = TR_NOOP("Enter wybiera · strzałki zmieniają · Escape wraca");
const char* const KEYS_TYPE = TR_NOOP("pisz · Backspace kasuje · Enter wybiera · Escape wraca");
const char* const KEYS_WAITING = TR_NOOP("Escape kończy.");

static const int PICTURE_W = 640;
static const int PICTURE_H = 480;
static const int AREA_TOP = 30; // the panel stays between these two
static const int AREA_BOTTOM = 454;
static const int FOOT_Y = 462; // the keys, on the pitch below the panel
static const int TITLE_PICTURE_Y = 14;
static const int PANEL_MIN_W = 320;
static const int PANEL_MAX_W = 600;
static const int PANEL_MARGIN = 24; // inside the border, left and right
static const int PANEL_PAD = 14;    // inside the border, above and below
static const int BORDER = 2;
static const int TITLE_TIMES = 3;
static const int LARGE_TIMES = 4;
static const int LINE_H = 12;
static const int GAP = 12;
static const int FEW_ITEMS = 7;
static const int LARGE_ITEM_H = 40;
static const int SMALL_ITEM_H = 24;
static const int SMALL_ITEMS_SHOWN = 14;
static const int ARROW_H = 10;  // "^" and "v" when the items scroll
static const int BALL_GAP = 10; // between the ball and the band's edge
static const int WAIT_H = 32;   // the travelling ball and the seconds
static const int BALL_PX_PER_S = 180;

// Where everything of one screen lies in the picture.
struct Placed {
    std::string text;
    int y = 0, times = 1;
    enum Kind { title, line, large, label, code, code_note, note } kind = line;
};
struct Layout {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the panel, border included
    int picture_y = -1;                 // the title's picture, when drawn
    std::vector<Placed> texts;
    int items_top = 0, item_h = 0, item_times = 2, first = 0, shown = 0;
    int wait_y = -1;
    int content_y1 = 0; // where the column ends, however far the panel reaches
};

// An item's text with room on both sides for the ball beside the lit one
// (the game's ball is 15 pixels wide; the layout does not follow the
// media, so that the mouse finds the items where they always are).
static int item_width(const std::string& item, int times) {
    return look_text_width(item, times) + 2 * (15 + 2 * BALL_GAP);
}

// A text broken at its spaces into lines that fit the widest panel; a word
// wider than that alone is cut where it must be. Longer texts (a reason
// from the network, a path, another language's words) then stay inside
// the panel.
static std::vector<std::string> wrapped(const std::string& text, int times) {
    const int widest = PANEL_MAX_W - 2 * PANEL_MARGIN;
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string word = text.substr(at, end - at);
        const std::string joined = line.empty() ? word : line + " " + word;
        if (look_text_width(joined, times) <= widest) {
            line = joined;
        } else {
            if (!line.empty()) {
                lines.push_back(line);
            }
            // A word too wide by itself: as much of it a line as fits,
            // cut between whole UTF-8 characters.
            while (look_text_width(word, times) > widest) {
                size_t cut = word.size();
                while (cut > 1 && (look_text_width(word.substr(0, cut), times) > widest ||
                                   (static_cast<unsigned char>(word[cut]) & 0xc0) == 0x80)) {
                    --cut;
                }
                lines.push_back(word.substr(0, cut));
                word = word.substr(cut);
            }
            line = word;
        }
        at = end + 1;
    }
    if (!line.empty() || lines.empty()) {
        lines.push_back(line);
    }
    return lines;
}

static Layout layout_of(const ScreenPicture& p) {
    Layout l;
    const LookMedia& media = load_look_media_if_loaded();
    const bool picture = p.title_picture && media.title;
    // The column's parts, top to bottom, each with its height.
    std::vector<Placed> column;
    int height = 0, widest = 0;
    auto add = [&](const std::string& text, int times, Placed::Kind kind, int h) {
        column.push_back(Placed{text, height, times, kind});
        height += h;
        widest = std::max(widest, look_text_width(text, times));
    };
    // Each line of a wrapped text, the last `after` further from the next.
    auto add_wrapped = [&](const std::string& text, int times, Placed::Kind kind, int h,
                           int after = 0) {
        for (const std::string& line : wrapped(text, times)) {
            add(line, times, kind, h);
        }
        height += after;
    };
    if (!picture && !p.title.empty()) {
        const std::vector<std::string> title = wrapped(p.title, TITLE_TIMES);
        for (size_t i = 0; i < title.size(); ++i) {
            add(title[i], TITLE_TIMES, Placed::title,
                8 * TITLE_TIMES + (i + 1 == title.size() ? GAP + 4 : 4));
        }
    }
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (static_cast<int>(i) == p.large_line) {
            add(p.lines[i], LARGE_TIMES, Placed::large, 8 * LARGE_TIMES + 8);
        } else {
            add_wrapped(p.lines[i], 1, Placed::line, LINE_H);
        }
    }
    if (!p.lines.empty()) {
        height += GAP;
    }
    for (const ScreenCode& c : p.codes) {
        add_wrapped(c.label, 1, Placed::label, LINE_H, 2);
        add(c.code, LARGE_TIMES, Placed::code, 8 * LARGE_TIMES + 6);
        if (!c.note.empty()) {
            add_wrapped(c.note, 1, Placed::code_note, LINE_H);
        }
        height += GAP;
    }
    // The items: a window of them when more come than fit below.
    const int count = static_cast<int>(p.items.size());
    const bool few = count <= FEW_ITEMS;
    l.item_h = few ? LARGE_ITEM_H : SMALL_ITEM_H;
    // Items at 2x, or all at 1x where one would run over the widest panel
    // (a recording's date, kind and score).
    l.item_times = 2;
    for (const std::string& item : p.items) {
        if (item_width(item, 2) > PANEL_MAX_W - 2 * BORDER) {
            l.item_times = 1;
        }
    }
    const int top_room = picture ? TITLE_PICTURE_Y + media.title->h + 8 : AREA_TOP;
    const std::vector<std::string> note =
        p.note.empty() ? std::vector<std::string>{} : wrapped(p.note, 1);
    const int room = AREA_BOTTOM - top_room - 2 * PANEL_PAD - height -
                     (note.empty() ? 0 : static_cast<int>(note.size()) * LINE_H + GAP) -
                     (p.waited_ms >= 0 ? WAIT_H : 0);
    l.shown = few ? count : std::min({count, SMALL_ITEMS_SHOWN, (room - 2 * ARROW_H) / l.item_h});
    l.shown = std::max(0, l.shown);
    const bool scrolls = l.shown < count;
    l.first = std::max(0, std::min(p.lit - l.shown / 2, count - l.shown));
    const int items_at = height + (scrolls ? ARROW_H : 0);
    height = items_at + l.shown * l.item_h + (scrolls ? ARROW_H : 0);
    for (const std::string& item : p.items) {
        widest = std::max(widest, item_width(item, l.item_times));
    }
    if (count > 0) {
        height += GAP / 2;
    }
    int wait_at = -1;
    if (p.waited_ms >= 0) {
        wait_at = height;
        height += WAIT_H;
    }
    for (const std::string& line : note) {
        add(line, 1, Placed::note, LINE_H);
    }
    // The panel: as wide as its widest part, centred in the room.
    const int w = std::clamp(widest + 2 * PANEL_MARGIN, PANEL_MIN_W, PANEL_MAX_W);
    const int h = height + 2 * PANEL_PAD;
    l.x0 = (PICTURE_W - w) / 2;
    l.x1 = l.x0 + w - 1;
    l.y0 = top_room + std::max(0, (AREA_BOTTOM - top_room - h) / 2);
    if (picture) {
        l.picture_y = TITLE_PICTURE_Y;
        l.y0 = top_room; // right under the name
    }
    l.y1 = std::min(AREA_BOTTOM, l.y0 + h - 1);
    l.content_y1 = l.y0 + PANEL_PAD + height - 1;
    const int inside = l.y0 + PANEL_PAD;
    for (Placed& c : column) {
        c.y += inside;
    }
    l.texts = std::move(column);
    l.items_top = inside + items_at;
    l.wait_y = wait_at < 0 ? -1 : inside + wait_at;
    return l;
}

// The band's columns: inside the border, a little way in.
static int band_left(const Layout& l) {
    return l.x0 + BORDER + 6;
}
static int band_right(const Layout& l) {
    return l.x1 - BORDER - 6;
}

int screen_item_at(const ScreenPicture& p, int x, int y) {
    const Layout l = layout_of(p);
    if (x < band_left(l) || x > band_right(l) || y < l.items_top) {
        return -1;
    }
    const int row = (y - l.items_top) / l.item_h;
    return row < l.shown ? l.first + row : -1;
}

ScreenBox screen_item_box(const ScreenPicture& p, int item) {
    const Layout l = layout_of(p);
    if (item < l.first || item >= l.first + l.shown) {
        return ScreenBox{};
    }
    return ScreenBox{band_left(l), l.items_top + (item - l.first) * l.item_h,
                     band_right(l) - band_left(l) + 1, l.item_h};
}

ScreenBox screen_panel_box(const ScreenPicture& p) {
    const Layout l = layout_of(p);
    return ScreenBox{l.x0, l.y0, l.x1 - l.x0 + 1, l.y1 - l.y0 + 1};
}

std::vector<std::string> screen_overflows(const ScreenPicture& p) {
    std::vector<std::string> over;
    const Layout l = layout_of(p);
    const int inside = l.x1 - l.x0 + 1 - 2 * BORDER;
    for (const Placed& t : l.texts) {
        if (look_text_width(t.text, t.times) > inside - 4) {
            over.push_back(t.text);
        }
    }
    for (const std::string& item : p.items) {
        if (item_width(item, l.item_times) > inside) {
            over.push_back(item);
        }
    }
    if (look_text_width(p.keys, 1) > PICTURE_W - 8) {
        over.push_back(p.keys);
    }
    if (l.content_y1 > l.y1 - BORDER) {
        over.push_back("(the panel is taller than the screen)");
    }
    return over;
}

std::string screen_text(const ScreenPicture& p) {
    std::string text;
    if (!p.title.empty()) {
        text += "title " + p.title + "\n";
    }
    for (const std::string& line : p.lines) {
        text += "line " + line + "\n";
    }
    for (const ScreenCode& c : p.codes) {
        text += "line " + c.label + ": " + c.code + "\n";
        if (!c.note.empty()) {
            text += "line " + c.note + "\n";
        }
    }
    for (size_t i = 0; i < p.items.size(); ++i) {
        text += std::string(static_cast<int>(i) == p.lit ? "> " : "  ") + p.items[i] + "\n";
    }
    if (!p.note.empty()) {
        text += "note " + p.note + "\n";
    }
    if (!p.keys.empty()) {
        text += "keys " + p.keys + "\n";
    }
    if (p.demo) {
        text += "demo\n";
    }
    for (const std::string& over : screen_overflows(p)) {
        text += "overflow " + over + "\n";
    }
    return text;
}

static int text_colour(Placed::Kind kind) {
    switch (kind) {
    case Placed::title:
        return makecol(255, 232, 170);
    case Placed::large:
    case Placed::code:
        return makecol(255, 240, 160);
    case Placed::code_note:
        return makecol(150, 235, 150);
    case Placed::note:
        return makecol(255, 210, 110);
    default:
        return makecol(245, 245, 238);
    }
}

// A ball that travels to and fro across the panel, and the seconds waited.
static void draw_wait(BITMAP* b, const GameAssets& assets, const Layout& l, int waited_ms) {
    const int left = l.x0 + PANEL_MARGIN, right = l.x1 - PANEL_MARGIN - assets.ball->w;
    const int span = std::max(1, right - left);
    const long travelled = static_cast<long>(waited_ms) * BALL_PX_PER_S / 1000 % (2L * span);
    const int x = left + static_cast<int>(travelled < span ? travelled : 2L * span - travelled);
    hline(b, left, l.wait_y + assets.ball->h / 2, right + assets.ball->w, line_colour(assets));
    masked_blit(assets.ball, b, 0, 0, x, l.wait_y, assets.ball->w, assets.ball->h);
    // TRANSLATORS: under the waiting ball; the seconds waited so far.
    draw_look_text(b, fill(tr("czekam %d s"), static_cast<int>(waited_ms / 1000)), PICTURE_W / 2,
                   l.wait_y + assets.ball->h + 6, 1, makecol(205, 215, 205));
}

static void draw_items(BITMAP* b, const GameAssets& assets, const ScreenPicture& p,
                       const Layout& l) {
    const int left = band_left(l), right = band_right(l);
    for (int row = 0; row < l.shown; ++row) {
        const int i = l.first + row;
        const int y = l.items_top + row * l.item_h;
        if (i == p.lit) {
            rectfill(b, left, y + 2, right, y + l.item_h - 3, band_colour(assets));
            rect(b, left, y + 2, right, y + l.item_h - 3, line_colour(assets));
            const int by = y + (l.item_h - assets.ball->h) / 2;
            masked_blit(assets.ball, b, 0, 0, left + BALL_GAP, by, assets.ball->w, assets.ball->h);
            masked_blit(assets.ball, b, 0, 0, right - BALL_GAP - assets.ball->w, by, assets.ball->w,
                        assets.ball->h);
        }
        draw_look_text(b, p.items[static_cast<size_t>(i)], PICTURE_W / 2,
                       y + (l.item_h - 8 * l.item_times) / 2, l.item_times, makecol(250, 250, 245));
    }
    const int arrows = makecol(205, 215, 205);
    if (l.first > 0) {
        draw_look_text(b, "^", PICTURE_W / 2, l.items_top - ARROW_H, 1, arrows);
    }
    if (l.first + l.shown < static_cast<int>(p.items.size())) {
        draw_look_text(b, "v", PICTURE_W / 2, l.items_top + l.shown * l.item_h + 2, 1, arrows);
    }
}

// The screen's own parts into the layer (the mask colour elsewhere): the
// panel cut from `dimmed`, the texts, the items, the foot line.
static void compose_layer(BITMAP* layer, BITMAP* dimmed, const GameAssets& assets,
                          const ScreenPicture& p) {
    clear_to_color(layer, bitmap_mask_color(layer));
    const Layout l = layout_of(p);
    blit(dimmed, layer, l.x0, l.y0, l.x0, l.y0, l.x1 - l.x0 + 1, l.y1 - l.y0 + 1);
    for (int i = 0; i < BORDER; ++i) {
        rect(layer, l.x0 + i, l.y0 + i, l.x1 - i, l.y1 - i, line_colour(assets));
    }
    if (l.picture_y >= 0) {
        BITMAP* title = load_look_media_if_loaded().title;
        masked_blit(title, layer, 0, 0, (PICTURE_W - title->w) / 2, l.picture_y, title->w,
                    title->h);
    }
    for (const Placed& t : l.texts) {
        draw_look_text(layer, t.text, PICTURE_W / 2, t.y, t.times, text_colour(t.kind));
    }
    draw_items(layer, assets, p, l);
    if (l.wait_y >= 0) {
        draw_wait(layer, assets, l, p.waited_ms);
    }
    if (!p.keys.empty()) {
        draw_look_text(layer, p.keys, PICTURE_W / 2, FOOT_Y, 1, makecol(215, 225, 215));
    }
}

void draw_screen(const GameAssets& assets, const ScreenPicture& p, const MatchState* field) {
    write_screen_text_file(screen_text(p));
    BITMAP* layer = screen_layer();
    BITMAP* b = assets.buffer;
    if (field) {
        compose_frame(*field, assets);
        compose_layer(layer, dimmed_field(assets, *field), assets, p);
    } else {
        blit(pitch_picture(assets), b, 0, 0, 0, 0, PICTURE_W, PICTURE_H);
        compose_layer(layer, dimmed_pitch(assets), assets, p);
    }
    masked_blit(layer, b, 0, 0, 0, 0, layer->w, layer->h);
    show_whole_picture(assets);
}

void screen_over_frames(const GameAssets& assets, const ScreenPicture& p) {
    write_screen_text_file(screen_text(p));
    BITMAP* layer = screen_layer();
    compose_layer(layer, dimmed_pitch(assets), assets, p);
    set_frame_overlay(layer);
}

void end_screen_over_frames() {
    set_frame_overlay(nullptr);
}
