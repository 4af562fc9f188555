// The front end's title picture and menu sounds: loaded once, each checked
// before the library's loader sees it, as the match's media are.
#include "look_media.h"

#include "assets.h"
#include "cues.h"
#include "quit.h"
#include "translation.h"

#include <string>

// Holds one shared set of media pointers and a flag that says whether loading was tried. Loading
// fills the set and gathers the paths that failed into a single message; playing and freeing do
// nothing before that. Freeing empties both, so a later load reads the files again.
static LookMedia media;
static bool loaded = false;

// The medium, or null with its path added to what is missing.
template <typename T> static T* noted(T* medium, const char* path, std::string& missing) {
    if (!medium) {
        // The separator goes in only from the second path on: two failures give
        // "sprites/title.bmp, sound/menu_back.wav".
        missing += std::string(missing.empty() ? "" : ", ") + path;
    }
    return medium;
}

static BITMAP* load_picture(const char* path, std::string& missing) {
    return noted(load_checked_bmp(path), path, missing);
}

static SAMPLE* load_sound(const char* path, std::string& missing) {
    return noted(load_checked_wav(path), path, missing);
}

const LookMedia& load_look_media() {
    if (loaded) {
        return media;
    }
    // Set before the files are tried, so a failed one is neither retried nor reported again until
    // free_look_media.
    loaded = true;
    std::string missing;
    media.title = load_picture("sprites/title.bmp", missing);
    media.move = load_sound("sound/menu_move.wav", missing);
    media.choose = load_sound("sound/menu_choose.wav", missing);
    media.back = load_sound("sound/menu_back.wav", missing);
    media.refuse = load_sound("sound/menu_refuse.wav", missing);
    if (!missing.empty()) {
        // TRANSLATORS: the media files, comma-separated.
        say_line(fill(tr("menu bez tego, czego nie mogę załadować: %s"), missing.c_str()));
    }
    return media;
}

const LookMedia& load_look_media_if_loaded() {
    // Refers to the same static set, so a kept reference sees the pointers turn null on freeing.
    return media;
}

void free_look_media() {
    if (!loaded) {
        return;
    }
    for (SAMPLE* s : {media.move, media.choose, media.back, media.refuse}) {
        if (s) {
            // Stopped first, while the sample still exists.
            stop_menu_cue(s);
            destroy_sample(s);
        }
    }
    if (media.title) {
        destroy_bitmap(media.title);
    }
    // Without this the getter above would hand out pointers to destroyed media, as it doesn't look
    // at the flag.
    media = LookMedia{};
    loaded = false;
}

void play_menu_sound(MenuSound sound) {
    if (!loaded) {
        return;
    }
    switch (sound) {
    case MenuSound::move:
        play_menu_cue(media.move);
        break;
    case MenuSound::choose:
        play_menu_cue(media.choose);
        break;
    case MenuSound::back:
        play_menu_cue(media.back);
        break;
    case MenuSound::refuse:
        stop_menu_cue(media.choose);
        play_menu_cue(media.refuse);
        break;
    }
}
