// The datagrams the network fuzzer starts from: a greeting, inputs of every
// length, a hold and a start, each as the fuzzer reads them (a length byte,
// then the bytes), one file each and one with them all.
#include "net_message.h"

#include <cstdio>
#include <string>

static void write(const std::string& path, const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& m : messages) {
        bytes.push_back(static_cast<uint8_t>(m.size()));
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_net_seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    NetHello hello;
    hello.game_version = "1.0.0";
    hello.sizes = RuleSizes{15, 15, 20, 80, 20, 80};
    NetHello arcade = hello;
    arcade.rules = Rules::arcade;
    std::vector<std::vector<uint8_t>> all = {encode_hello(hello), encode_hello(arcade),
                                             encode_hold(true),   encode_hold(false),
                                             encode_start(),      encode_rematch(true)};
    for (int count : {1, 2, 5, 17, NET_MAX_INPUTS}) {
        NetInputs in;
        in.ticks_run = static_cast<uint32_t>(count);
        in.first = 0;
        in.count = count;
        for (int i = 0; i < count; ++i) {
            in.bits[i] = static_cast<uint8_t>(i % 8);
        }
        all.push_back(encode_inputs(in));
    }
    for (size_t i = 0; i < all.size(); ++i) {
        write(dir + "/message-" + std::to_string(i), {all[i]});
    }
    write(dir + "/all", all);
    return 0;
}
