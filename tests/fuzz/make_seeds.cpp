// Writes the fuzzer's seed corpus: small valid BMPs and WAVs of every kind
// the checks accept. make_seeds OUTPUT_DIR
#include "crafted_media.h"
#include "media_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const std::string dir = argv[1];
    int n = 0;
    // Writes one named seed and adds write_file's result to n, the total printed at the end.
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        n += write_file(dir + "/" + name, bytes);
    };
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        // Fresh fields on each pass, so every depth starts from the defaults of BmpFields and
        // differs only in its bits.
        BmpFields s;
        s.bits = uint16_t(bits);
        put("rgb" + std::to_string(bits) + ".bmp", build_bmp(s));
    }
    BmpFields os2;
    os2.info_size = 12;
    os2.bits = 8;
    put("os2-8.bmp", build_bmp(os2));
    BmpFields rle8;
    rle8.bits = 8;
    rle8.compression = 1;
    // Mixes literal and repeated runs with a line end and a move, and closes with 0, 1, the end of
    // the bitmap. The literal run of three bytes carries a padding 0, since such runs fill an even
    // number of bytes.
    rle8.rle = {0, 3, 1, 2, 3, 0, 3, 9, 0, 0, 0, 2, 1, 1, 2, 5, 0, 0, 6, 7, 0, 1};
    put("rle8.bmp", build_bmp(rle8));
    BmpFields rle4;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.rle = {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x77, 0, 0, 0, 2, 1, 1, 5, 0x9a, 0, 1};
    put("rle4.bmp", build_bmp(rle4));
    struct Masks {
        const char* name;
        int bits;
        std::vector<uint32_t> masks;
    };
    for (const Masks& m :
         {Masks{"565", 16, {0xF800, 0x07E0, 0x001F}}, Masks{"555", 16, {0x7C00, 0x03E0, 0x001F}},
          Masks{"8888", 32, {0xFF0000, 0xFF00, 0xFF}}}) {
        BmpFields s;
        s.w = 5;
        s.bits = uint16_t(m.bits);
        // Compression 3 means that the colour masks give the layout of a pixel, so there is no
        // palette. 0xF800, 0x07E0 and 0x001F take 5, 6 and 5 bits of the 16.
        s.compression = 3;
        s.palette_entries = 0;
        s.masks = m.masks;
        put("fields" + std::string(m.name) + ".bmp", build_bmp(s));
    }
    BmpFields spare;
    spare.bits = 8;
    spare.palette_entries = 16;
    spare.colours_used = 0;
    spare.spare = 2;
    put("palette16-spare.bmp", build_bmp(spare));
    WavFields mono;
    put("mono16.wav", build_wav(mono));
    WavFields stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.before_fmt = {WavChunk{"LIST", {'I', 'N', 'F', 'O'}}};
    stereo8.after_data = {WavChunk{"cue ", {1, 2, 3}}};
    put("stereo8-chunks.wav", build_wav(stereo8));
    WavFields odd;
    odd.bits = 8;
    // An odd number of one-byte frames makes the data chunk's length odd, the case in which RIFF
    // wants a padding byte before the next chunk.
    odd.frames = 51;
    odd.after_data = {
        WavChunk{"LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 2, 0, 0, 0, 'a', 0}}};
    put("odd8-pad-list.wav", build_wav(odd));
    // The same sound without that padding byte, so the LIST chunk follows the odd-length data
    // directly.
    odd.data_pad = false;
    std::vector<uint8_t> unpadded = build_wav(odd);
    unpadded.insert(unpadded.end(), 4, 0); // past the RIFF's end
    put("odd8-list-tail.wav", unpadded);
    std::printf("%d seeds written to %s\n", n, dir.c_str());
    return 0;
}
