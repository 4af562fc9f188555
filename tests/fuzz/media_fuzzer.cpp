// Fuzzes the media checks followed by the library's real loaders: any input
// either fails the check or loads, and loads right (its pixels or samples as
// an independent decode gives them), without a crash, a hang, an overrun or
// an outsized allocation (the sanitizer and libFuzzer's limits watch for those).
// The same file built without libFuzzer replays a corpus, for valgrind.
#include "media_check.h"
#include "media_reference.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

static std::string bmp_path, wav_path;

static void start() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    const std::string base = "/tmp/paddleball-fuzz-" + std::to_string(getpid());
    bmp_path = base + ".bmp"; // load_sample picks its reader by the ending
    wav_path = base + ".wav";
}

static bool write_input(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

static void check_then_load(const uint8_t* data, size_t size) {
    if (bmp_is_loadable(data, size)) {
        if (!write_input(bmp_path, data, size)) {
            std::abort();
        }
        BITMAP* b = load_bmp(bmp_path.c_str(), default_palette);
        if (!b) {
            std::fprintf(stderr, "a BMP passed the check but did not load\n");
            std::abort();
        }
        destroy_bitmap(b);
        // And as the loader decodes it, before any colour conversion.
        set_color_conversion(COLORCONV_NONE);
        const std::string difference =
            loaded_image_difference(bmp_path, std::vector<uint8_t>(data, data + size));
        set_color_conversion(COLORCONV_TOTAL);
        if (!difference.empty()) {
            std::fprintf(stderr, "a BMP passed the check but loaded wrong: %s\n",
                         difference.c_str());
            std::abort();
        }
    }
    if (wav_is_loadable(data, size)) {
        if (!write_input(wav_path, data, size)) {
            std::abort();
        }
        const std::string difference =
            loaded_sound_difference(wav_path, std::vector<uint8_t>(data, data + size));
        if (!difference.empty()) {
            std::fprintf(stderr, "a WAV passed the check but loaded wrong: %s\n",
                         difference.c_str());
            std::abort();
        }
    }
}

#ifdef REPLAY
// replay FILE...: runs every file through the check and the loaders.
int main(int argc, char** argv) {
    start();
    int passed = 0;
    for (int i = 1; i < argc; ++i) {
        FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            continue;
        }
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            bytes.append(buf, n);
        }
        std::fclose(f);
        const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
        passed += bmp_is_loadable(d, bytes.size()) || wav_is_loadable(d, bytes.size());
        check_then_load(d, bytes.size());
    }
    std::printf("replayed %d files, %d passed the check\n", argc - 1, passed);
    unlink(bmp_path.c_str());
    unlink(wav_path.c_str());
    return 0;
}
#else
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_then_load(data, size);
    return 0;
}
#endif
