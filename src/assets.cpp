// The game's media: the back buffer, four images and three samples, loaded
// from fixed paths relative to the working directory.
#include "assets.h"

#include "masked_copy.h"
#include "media_check.h"
#include "quit.h"
#include "translation.h"

static const int BUFFER_W = 800;
static const int BUFFER_H = 600;

// A damaged file could crash or hang the library's loader: it is only
// given files that pass the check, and the others count as missing.
BITMAP* load_checked_bmp(const char* path) {
    // load_bmp writes the file's palette into the palette it is given; the
    // image itself is converted to the colour depth in force (16 bits).
    return media_file_is_loadable(path, MediaKind::bmp) ? load_bmp(path, default_palette) : nullptr;
}

SAMPLE* load_checked_wav(const char* path) {
    return media_file_is_loadable(path, MediaKind::wav) ? load_sample(path) : nullptr;
}

static BITMAP* load_image(const char* path, const char* failure_text) {
    BITMAP* image = load_checked_bmp(path);
    if (!image) {
        quit_with_message(failure_text);
    }
    return image;
}

static SAMPLE* load_sound(const char* path, const char* failure_text) {
    SAMPLE* sample = load_checked_wav(path);
    if (!sample) {
        quit_with_message(failure_text);
    }
    return sample;
}

void load_assets(GameAssets& assets) {
    assets.buffer = create_bitmap(BUFFER_W, BUFFER_H);
    if (!assets.buffer) {
        quit_with_message(tr("Nie mogę utworzyć bufora !"));
    }
    speed_up_masked_copies_into(assets.buffer);
    assets.ball = load_image(BALL_PATH, tr("nie mogę załadować obrazka Ball!"));
    assets.paddle1 = load_image(PADDLE1_PATH, tr("nie mogę załadować obrazka Player !"));
    assets.paddle2 = load_image(PADDLE2_PATH, tr("nie mogę załadować obrazka Player 2 !"));
    assets.background =
        load_image("backgrounds/bg.bmp", tr("nie mogę załadować obrazka Background!"));
    assets.music = load_sound("music/mortal.wav", tr("nie mogę załadować dzwieku Mortal !"));
    assets.applause = load_sound("sound/applause.wav", tr("nie mogę załadować dzwieku Applause !"));
    assets.hit = load_sound("sound/vizi.wav", tr("nie mogę załadować dzwieku Vizi !"));
}

bool installed_rule_sizes(RuleSizes& sizes) {
    return loadable_bmp_size(BALL_PATH, sizes.ball_w, sizes.ball_h) &&
           loadable_bmp_size(PADDLE1_PATH, sizes.paddle1_w, sizes.paddle1_h) &&
           loadable_bmp_size(PADDLE2_PATH, sizes.paddle2_w, sizes.paddle2_h);
}
