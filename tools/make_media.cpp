// Draws and composes the game's media files from code alone, the same bytes
// every run: the ball, both paddles, the field, the music loop, the applause
// and the hit blip, and the menu icon; for the front end, the title picture
// and the four sounds under the menu's keys.
//
//   make_media OUTPUT_DIR     writes sprites/, backgrounds/, music/, sound/,
//                             packaging/icons/
#include "media_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

static const Rgb PINK{255, 0, 255}; // the library's mask colour at 16 bits
static const int RATE = 22050;
static const double PI = 3.14159265358979323846;

// A small deterministic generator, so that the noise is the same every run.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double uniform() { return (next() >> 8) / 16777216.0; } // [0, 1)
    double signed_unit() { return uniform() * 2.0 - 1.0; }
};

static uint8_t channel(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
}

static Rgb shade(Rgb base, double light) {
    return Rgb{channel(base.r * light), channel(base.g * light), channel(base.b * light)};
}

// ---- Pictures -------------------------------------------------------------

static Image draw_ball() {
    Image img = make_image(15, 15, PINK);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            const double dx = x - 7.0, dy = y - 7.0;
            if (dx * dx + dy * dy > 7.4 * 7.4) {
                continue;
            }
            // Lit from the top left: a bright spot fading to a warm rim.
            const double lx = x - 4.5, ly = y - 4.5;
            const double light = 1.0 - std::sqrt(lx * lx + ly * ly) / 14.0;
            img.at(x, y) = shade(Rgb{255, 240, 200}, 0.55 + 0.45 * light);
        }
    }
    return img;
}

// A bat with rounded ends and a bright edge on the side that faces the field.
static Image draw_paddle(Rgb body, bool face_right) {
    const int w = 20, h = 80;
    Image img = make_image(w, h, PINK);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Round the four corners with a radius of 5.
            const int cx = std::clamp(x, 5, w - 6), cy = std::clamp(y, 5, h - 6);
            const double ddx = x - cx, ddy = y - cy;
            if (ddx * ddx + ddy * ddy > 5.2 * 5.2) {
                continue;
            }
            const int from_face = face_right ? (w - 1 - x) : x;
            double light = 0.6 + 0.4 * (1.0 - from_face / double(w - 1));
            if (from_face < 2) {
                light = 1.35;
            }
            if (y % 16 == 8 && from_face > 4) {
                light *= 0.7; // grip lines
            }
            img.at(x, y) = shade(body, light);
        }
    }
    return img;
}

static void fill_rect(Image& img, int x0, int y0, int w, int h, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(img.h, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(img.w, x0 + w); ++x) {
            img.at(x, y) = c;
        }
    }
}

// A dark pitch with white markings. The band behind the score line is pink,
// so the grey fill shows there and the black texts stay readable.
static Image draw_background() {
    Image img = make_image(640, 480, Rgb{0, 0, 0});
    Noise noise(7);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool stripe = (x / 40) % 2 == 0;
            const double grain = 0.94 + 0.06 * noise.uniform();
            img.at(x, y) = shade(stripe ? Rgb{18, 70, 40} : Rgb{22, 80, 46}, grain);
        }
    }
    const Rgb line{215, 225, 215};
    fill_rect(img, 4, 44, 632, 3, line);  // top touchline
    fill_rect(img, 4, 473, 632, 3, line); // bottom touchline
    fill_rect(img, 4, 44, 3, 432, line);
    fill_rect(img, 633, 44, 3, 432, line);
    for (int y = 52; y < 470; y += 24) {
        fill_rect(img, 319, y, 3, 14, line); // dashed centre line
    }
    // A centre circle, 3 pixels thick.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const double d = std::hypot(x - 320.0, y - 260.0);
            if (d >= 58.0 && d < 61.0) {
                img.at(x, y) = line;
            }
        }
    }
    fill_rect(img, 0, 0, 640, 42, PINK); // the scoreboard band
    return img;
}

// The menu icon: a corner of the pitch with both paddles and the ball,
// drawn at any size.
static Image draw_icon(int size) {
    Image img = make_image(size, size, Rgb{0, 0, 0});
    const double u = size / 64.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A rounded square of pitch, transparent corners shown as white.
            const double cx = std::clamp(double(x), 8 * u, size - 1 - 8 * u);
            const double cy = std::clamp(double(y), 8 * u, size - 1 - 8 * u);
            const bool inside = std::hypot(x - cx, y - cy) <= 8 * u;
            img.at(x, y) = inside ? Rgb{22, 80, 46} : Rgb{255, 255, 255};
        }
    }
    fill_rect(img, int(31 * u), int(6 * u), std::max(1, int(2 * u)), int(52 * u),
              Rgb{215, 225, 215});
    auto paddle = [&](int x0, Rgb c) {
        fill_rect(img, int(x0 * u), int(18 * u), int(6 * u), int(28 * u), c);
    };
    paddle(6, Rgb{235, 90, 40});
    paddle(52, Rgb{50, 130, 240});
    const double bx = 40 * u, by = 24 * u, r = 5 * u;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (std::hypot(x - bx, y - by) <= r) {
                img.at(x, y) = Rgb{255, 240, 200};
            }
        }
    }
    return img;
}

// The title: the game's name in letters of its own, drawn as the paddles
// are (rounded, lit from above, a bright edge), "paddle" in the left
// player's colour and "ball" in the right's, with a dark rim and a shadow
// so that it reads over the pitch or over a match.
struct Glyph {
    char letter;
    int width; // in cells
    const char* rows[9];
};
static const Glyph TITLE_GLYPHS[] = {
    {'p', 5, {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'a', 5, {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....", "....."}},
    {'d', 5, {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....", "....."}},
    {'l', 3, {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##", "...", "..."}},
    {'e', 5, {".....", ".....", ".###.", "#...#", "#####", "#....", ".####", ".....", "....."}},
    {'b', 5, {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", ".....", "....."}},
};
static const int TITLE_CELL = 8;
static const int TITLE_ROWS = 9;
static const int TITLE_GAP = 1;    // cells between two letters
static const int TITLE_RIM = 2;    // the dark rim, in pixels
static const int TITLE_SHADOW = 5; // the shadow's offset down and right

static const Glyph* glyph_of(char c) {
    for (const Glyph& g : TITLE_GLYPHS) {
        if (g.letter == c) {
            return &g;
        }
    }
    return nullptr;
}

static Image draw_title(const char* word, int split, Rgb first, Rgb second) {
    // The letters' cells, then each cell's pixels with its outer corners
    // rounded where no neighbour continues the stroke.
    int cells_w = 0;
    for (const char* c = word; *c; ++c) {
        cells_w += glyph_of(*c)->width + (c[1] ? TITLE_GAP : 0);
    }
    std::vector<int> owner(static_cast<size_t>(cells_w * TITLE_ROWS), -1); // letter index
    int at = 0;
    for (int i = 0; word[i]; ++i) {
        const Glyph& g = *glyph_of(word[i]);
        for (int y = 0; y < TITLE_ROWS; ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (g.rows[y][x] == '#') {
                    owner[static_cast<size_t>(y * cells_w + at + x)] = i;
                }
            }
        }
        at += g.width + TITLE_GAP;
    }
    auto cell_on = [&](int cx, int cy) {
        return cx >= 0 && cy >= 0 && cx < cells_w && cy < TITLE_ROWS &&
               owner[static_cast<size_t>(cy * cells_w + cx)] >= 0;
    };
    const int pad = TITLE_RIM + 1;
    const int shape_w = cells_w * TITLE_CELL, shape_h = TITLE_ROWS * TITLE_CELL;
    const int w = shape_w + 2 * pad + TITLE_SHADOW, h = shape_h + 2 * pad + TITLE_SHADOW;
    std::vector<int> inside(static_cast<size_t>(w * h), -1);
    for (int y = 0; y < shape_h; ++y) {
        for (int x = 0; x < shape_w; ++x) {
            const int cx = x / TITLE_CELL, cy = y / TITLE_CELL;
            if (!cell_on(cx, cy)) {
                continue;
            }
            const int fx = x % TITLE_CELL, fy = y % TITLE_CELL;
            const int dx = fx < TITLE_CELL / 2 ? -1 : 1, dy = fy < TITLE_CELL / 2 ? -1 : 1;
            if (!cell_on(cx + dx, cy) && !cell_on(cx, cy + dy) && !cell_on(cx + dx, cy + dy)) {
                const double r = TITLE_CELL / 2.0;
                const double ox = dx < 0 ? r - fx - 0.5 : fx + 0.5 - r;
                const double oy = dy < 0 ? r - fy - 0.5 : fy + 0.5 - r;
                if (ox > 0 && oy > 0 && ox * ox + oy * oy > r * r) {
                    continue;
                }
            }
            inside[static_cast<size_t>((y + pad) * w + x + pad)] =
                owner[static_cast<size_t>(cy * cells_w + cx)];
        }
    }
    auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && inside[static_cast<size_t>(y * w + x)] >= 0;
    };
    Image img = make_image(w, h, PINK);
    const Rgb rim{16, 14, 12}, shadow{6, 28, 16};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int letter = inside[static_cast<size_t>(y * w + x)];
            if (letter >= 0) {
                const double down = double(y - pad) / shape_h;
                double light = 1.2 - 0.55 * down;
                if (!in(x, y - 1) || !in(x, y - 2)) {
                    light = 1.45; // the bright edge on top
                } else if (!in(x - 1, y)) {
                    light += 0.15;
                }
                img.at(x, y) = shade(letter < split ? first : second, light);
                continue;
            }
            bool near = false;
            for (int oy = -TITLE_RIM; oy <= TITLE_RIM && !near; ++oy) {
                for (int ox = -TITLE_RIM; ox <= TITLE_RIM && !near; ++ox) {
                    near = in(x + ox, y + oy);
                }
            }
            if (near) {
                img.at(x, y) = rim;
            } else if (in(x - TITLE_SHADOW, y - TITLE_SHADOW)) {
                img.at(x, y) = shadow;
            }
        }
    }
    return img;
}

// ---- Sounds ---------------------------------------------------------------

// Scales to a peak of `peak` of full scale, so nothing clips.
static std::vector<int16_t> to_pcm(const std::vector<double>& mix, double peak) {
    double max_abs = 1e-9;
    for (double v : mix) {
        max_abs = std::max(max_abs, std::fabs(v));
    }
    std::vector<int16_t> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lround(mix[i] / max_abs * peak * 32767.0));
    }
    return out;
}

static double note_hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Adds a note to a looped buffer: a tail that runs past the end wraps to the
// start, so the end of the tune joins its beginning without a seam.
static void add_note(std::vector<double>& loop, double start_s, double length_s, double hz,
                     double gain, int voice) {
    const size_t n = loop.size();
    const int start = static_cast<int>(start_s * RATE);
    const int len = static_cast<int>((length_s + 0.08) * RATE);
    double phase = 0.0;
    for (int i = 0; i < len; ++i) {
        const double t = double(i) / RATE;
        const double attack = std::min(1.0, t / 0.005);
        const double release = t < length_s ? 1.0 : std::max(0.0, 1.0 - (t - length_s) / 0.08);
        double env = attack * release;
        double v;
        phase += hz / RATE;
        phase -= std::floor(phase);
        if (voice == 0) { // lead: a soft square with a little decay
            env *= 0.75 + 0.25 * std::exp(-t * 6.0);
            v = (phase < 0.5 ? 1.0 : -1.0) * 0.35 + std::sin(2 * PI * phase) * 0.65;
        } else { // bass: a triangle
            v = 4.0 * std::fabs(phase - 0.5) - 1.0;
        }
        loop[(static_cast<size_t>(start) + i) % n] += v * env * gain;
    }
}

static void add_kick(std::vector<double>& loop, double start_s) {
    const size_t n = loop.size();
    const size_t start = static_cast<size_t>(start_s * RATE);
    double phase = 0.0;
    for (int i = 0; i < RATE / 5; ++i) {
        const double t = double(i) / RATE;
        phase += (45.0 + 110.0 * std::exp(-t * 30.0)) / RATE;
        const double attack = std::min(1.0, t / 0.002); // no click at the onset
        loop[(start + i) % n] += std::sin(2 * PI * phase) * std::exp(-t * 18.0) * attack * 0.9;
    }
}

static void add_noise_hit(std::vector<double>& loop, Noise& noise, double start_s, double decay,
                          double gain, double brightness) {
    const size_t n = loop.size();
    const size_t start = static_cast<size_t>(start_s * RATE);
    double low = 0.0;
    for (int i = 0; i < RATE / 4; ++i) {
        const double t = double(i) / RATE;
        const double white = noise.signed_unit();
        low += (white - low) * 0.35;
        // brightness 1 keeps the hiss of a hi-hat, 0 the body of a snare
        const double v = brightness * (white - low) + (1.0 - brightness) * low;
        const double attack = std::min(1.0, t / 0.002);
        loop[(start + i) % n] += v * std::exp(-t * decay) * attack * gain;
    }
}

// 8 bars at 120 beats a minute, 16 seconds: a minor-key tune over a walking
// bass, with kick, snare and hi-hats.
static std::vector<int16_t> compose_music() {
    const double beat = 0.5;
    const int bars = 8;
    std::vector<double> loop(static_cast<size_t>(bars * 4 * beat * RATE), 0.0);
    // Chord roots (MIDI) per bar: Am F C G Am F G E.
    const int roots[bars] = {45, 41, 48, 43, 45, 41, 43, 40};
    // Melody as (bar, beat offset in eighths, length in eighths, note).
    struct Note {
        int bar, eighth, len, midi;
    };
    const Note melody[] = {
        {0, 0, 2, 69}, {0, 2, 1, 72}, {0, 3, 1, 74}, {0, 4, 3, 76}, {0, 7, 1, 74}, {1, 0, 2, 72},
        {1, 2, 2, 69}, {1, 4, 4, 65}, {2, 0, 2, 67}, {2, 2, 1, 72}, {2, 3, 1, 76}, {2, 4, 3, 79},
        {2, 7, 1, 76}, {3, 0, 3, 74}, {3, 3, 1, 71}, {3, 4, 4, 67}, {4, 0, 2, 76}, {4, 2, 1, 74},
        {4, 3, 1, 72}, {4, 4, 2, 69}, {4, 6, 2, 72}, {5, 0, 2, 77}, {5, 2, 2, 76}, {5, 4, 2, 72},
        {5, 6, 2, 69}, {6, 0, 2, 71}, {6, 2, 2, 74}, {6, 4, 2, 79}, {6, 6, 2, 77}, {7, 0, 3, 76},
        {7, 3, 1, 75}, {7, 4, 2, 76}, {7, 6, 2, 68},
    };
    for (const Note& m : melody) {
        const double start = (m.bar * 8 + m.eighth) * beat / 2;
        add_note(loop, start, m.len * beat / 2 * 0.9, note_hz(m.midi), 0.28, 0);
    }
    for (int bar = 0; bar < bars; ++bar) {
        // Root, fifth, octave, fifth in eighths: a steady drive under the tune.
        const int pattern[8] = {0, 0, 7, 0, 12, 0, 7, 5};
        for (int e = 0; e < 8; ++e) {
            const double start = (bar * 8 + e) * beat / 2;
            add_note(loop, start, beat / 2 * 0.8, note_hz(roots[bar] - 12 + pattern[e]), 0.32, 1);
        }
    }
    Noise noise(12345);
    for (int b = 0; b < bars * 4; ++b) {
        const double start = b * beat;
        if (b % 2 == 0) {
            add_kick(loop, start);
        } else {
            add_noise_hit(loop, noise, start, 22.0, 0.45, 0.3); // snare
        }
        add_noise_hit(loop, noise, start, 70.0, 0.12, 1.0); // hi-hats on the eighths
        add_noise_hit(loop, noise, start + beat / 2, 70.0, 0.08, 1.0);
    }
    return to_pcm(loop, 0.85);
}

// A crowd clapping: many clappers, each a run of short noise bursts at a
// pace of its own, swelling and dying away over 3 seconds (1.5 s as played,
// at twice the rate; the bursts are voiced low so they sound right then).
static std::vector<int16_t> compose_applause() {
    const double length_s = 3.0;
    std::vector<double> mix(static_cast<size_t>(length_s * RATE), 0.0);
    Noise noise(2024);
    for (int clapper = 0; clapper < 40; ++clapper) {
        const double pace = 0.22 + 0.12 * noise.uniform(); // seconds between claps
        const double tone = 0.15 + 0.25 * noise.uniform();
        const double loudness = 0.5 + 0.5 * noise.uniform();
        for (double t = noise.uniform() * pace; t < length_s - 0.1;
             t += pace * (0.9 + 0.2 * noise.uniform())) {
            const double swell = std::min(1.0, t / 0.25) * std::min(1.0, (length_s - t) / 1.6);
            const size_t start = static_cast<size_t>(t * RATE);
            double low = 0.0, band = 0.0;
            for (int i = 0; i < RATE / 20 && start + i < mix.size(); ++i) {
                const double white = noise.signed_unit();
                low += (white - low) * tone;
                band += (low - band) * 0.5;
                const double env = std::exp(-i / (RATE * 0.008));
                mix[start + i] += (low - band) * env * swell * loudness;
            }
        }
    }
    return to_pcm(mix, 0.9);
}

// A short wooden knock: a falling tone with a click on top, 90 ms.
static std::vector<int16_t> compose_hit() {
    const int n = RATE * 90 / 1000;
    std::vector<double> mix(static_cast<size_t>(n), 0.0);
    Noise noise(99);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / RATE;
        phase += (660.0 + 500.0 * std::exp(-t * 60.0)) / RATE;
        const double body = std::sin(2 * PI * phase) * std::exp(-t * 45.0);
        const double click = noise.signed_unit() * std::exp(-t * 900.0) * 0.5;
        const double fade = std::min(1.0, (n - 1 - i) / (RATE * 0.004)); // ends at zero
        mix[static_cast<size_t>(i)] = (body + click) * fade;
    }
    return to_pcm(mix, 0.9);
}

// A tone with a quick attack and an exponential decay, added into `mix`
// from start_s: the menu's sounds are made of these. `square` mixes in a
// square wave for a harder edge.
static void add_blip(std::vector<double>& mix, double start_s, double length_s, double hz,
                     double decay, double square, double gain) {
    const size_t start = static_cast<size_t>(start_s * RATE);
    const size_t len = static_cast<size_t>(length_s * RATE);
    double phase = 0.0;
    for (size_t i = 0; i < len && start + i < mix.size(); ++i) {
        const double t = double(i) / RATE;
        phase += hz / RATE;
        phase -= std::floor(phase);
        const double attack = std::min(1.0, t / 0.0015);
        const double fade = std::min(1.0, double(len - 1 - i) / (RATE * 0.003)); // ends at zero
        const double v =
            std::sin(2 * PI * phase) * (1.0 - square) + (phase < 0.5 ? 1.0 : -1.0) * square;
        mix[start + i] += v * std::exp(-t * decay) * attack * fade * gain;
    }
}

// The lit item moved: a soft, short tick.
static std::vector<int16_t> compose_menu_move() {
    std::vector<double> mix(static_cast<size_t>(RATE * 0.03), 0.0);
    add_blip(mix, 0.0, 0.03, 1760.0, 160.0, 0.0, 1.0);
    add_blip(mix, 0.0, 0.03, 3520.0, 260.0, 0.0, 0.25);
    return to_pcm(mix, 0.55);
}

// Enter: two notes going up, bright.
static std::vector<int16_t> compose_menu_choose() {
    std::vector<double> mix(static_cast<size_t>(RATE * 0.16), 0.0);
    add_blip(mix, 0.0, 0.07, note_hz(76), 30.0, 0.2, 1.0);
    add_blip(mix, 0.055, 0.105, note_hz(83), 28.0, 0.2, 1.0);
    return to_pcm(mix, 0.7);
}

// Escape: the same two notes, going down and softer.
static std::vector<int16_t> compose_menu_back() {
    std::vector<double> mix(static_cast<size_t>(RATE * 0.14), 0.0);
    add_blip(mix, 0.0, 0.065, note_hz(79), 32.0, 0.1, 1.0);
    add_blip(mix, 0.05, 0.09, note_hz(72), 30.0, 0.1, 1.0);
    return to_pcm(mix, 0.6);
}

// Not possible: two low, buzzing pulses.
static std::vector<int16_t> compose_menu_refuse() {
    std::vector<double> mix(static_cast<size_t>(RATE * 0.22), 0.0);
    add_blip(mix, 0.0, 0.08, 165.0, 12.0, 0.6, 1.0);
    add_blip(mix, 0.11, 0.11, 155.0, 12.0, 0.6, 1.0);
    return to_pcm(mix, 0.75);
}

// The window's icon for the task bar, as the X property _NET_WM_ICON holds
// it: width, height, then one 0xAARRGGBB value a pixel; the white corners
// are transparent. Written as C++ for the game to compile in.
static const int WINDOW_ICON_SIZE = 32;
static std::vector<uint8_t> window_icon_source() {
    const Image img = draw_icon(WINDOW_ICON_SIZE);
    std::string out = "// Made by tools/make_media from the menu icon; do not edit.\n"
                      "// _NET_WM_ICON data: width, height, then ARGB pixels.\n"
                      "static const unsigned long WINDOW_ICON[] = {\n    32, 32,";
    for (int i = 0; i < img.w * img.h; ++i) {
        const Rgb& p = img.at(i % img.w, i / img.w);
        const bool corner = p.r == 255 && p.g == 255 && p.b == 255;
        const unsigned long argb = (corner ? 0UL : 0xff000000UL) | (unsigned long)p.r << 16 |
                                   (unsigned long)p.g << 8 | p.b;
        char word[32];
        std::snprintf(word, sizeof word, "%s0x%08lx,", i % 6 == 0 ? "\n    " : " ", argb);
        out += word;
    }
    out += "\n};\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

static bool write_media(const std::string& root) {
    for (const char* dir : {"", "/sprites", "/backgrounds", "/music", "/sound", "/packaging",
                            "/packaging/icons", "/src", "/src/platform", "/src/platform/x11"}) {
        mkdir((root + dir).c_str(), 0755);
    }
    const Rgb p1_colour{235, 90, 40};  // player 1: orange-red, the left
    const Rgb p2_colour{50, 130, 240}; // player 2: blue, the right
    // The background has a few colours and is loaded at every start: as an
    // 8-bit image it is a third of the bytes to read and to convert.
    const std::vector<uint8_t> background = bmp8_bytes(draw_background());
    return !background.empty() && write_file(root + "/sprites/ball.bmp", bmp_bytes(draw_ball())) &&
           write_file(root + "/sprites/padle.bmp", bmp_bytes(draw_paddle(p1_colour, true))) &&
           write_file(root + "/sprites/padle2.bmp", bmp_bytes(draw_paddle(p2_colour, false))) &&
           write_file(root + "/backgrounds/bg.bmp", background) &&
           write_file(root + "/music/mortal.wav", wav_bytes(compose_music(), RATE)) &&
           write_file(root + "/sound/applause.wav", wav_bytes(compose_applause(), RATE)) &&
           write_file(root + "/sound/vizi.wav", wav_bytes(compose_hit(), RATE)) &&
           write_file(root + "/sprites/title.bmp",
                      bmp_bytes(draw_title("paddleball", 6, p1_colour, p2_colour))) &&
           write_file(root + "/sound/menu_move.wav", wav_bytes(compose_menu_move(), RATE)) &&
           write_file(root + "/sound/menu_choose.wav", wav_bytes(compose_menu_choose(), RATE)) &&
           write_file(root + "/sound/menu_back.wav", wav_bytes(compose_menu_back(), RATE)) &&
           write_file(root + "/sound/menu_refuse.wav", wav_bytes(compose_menu_refuse(), RATE)) &&
           write_file(root + "/packaging/icons/paddleball-64.png", png_bytes(draw_icon(64))) &&
           write_file(root + "/packaging/icons/paddleball-256.png", png_bytes(draw_icon(256))) &&
           write_file(root + "/src/platform/x11/window_icon.inc", window_icon_source());
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_media OUTPUT_DIR\n");
        return 2;
    }
    if (!write_media(argv[1])) {
        std::fprintf(stderr, "make_media: could not write the media under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
