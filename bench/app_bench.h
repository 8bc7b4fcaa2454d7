#pragma once
// The command line and connection shared by the benchmarks that drive a
// running application over its control port: --port P --root DIR, plus one
// count option.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/kelctl/client.h"

struct AppBenchArgs {
    int port = 0;
    std::string root;  // the application's data root (its simulated board under sim/)
    int count = 0;

    // Parses "--port P --root DIR [countFlag N]"; false (usage printed) when
    // the port or the root is missing.
    bool parse(int argc, char** argv, const char* program, const std::string& countFlag,
               int defaultCount) {
        count = defaultCount;
        for (int i = 1; i + 1 < argc; i += 2) {
            std::string a = argv[i];
            if (a == "--port") port = std::atoi(argv[i + 1]);
            if (a == "--root") root = argv[i + 1];
            if (a == countFlag) count = std::max(1, std::atoi(argv[i + 1]));
        }
        if (port > 0 && !root.empty()) return true;
        std::fprintf(stderr, "usage: %s --port P --root DIR [%s N]\n", program, countFlag.c_str());
        return false;
    }
    bool connect(kelctl::Client& client) const {
        if (client.connect("127.0.0.1", static_cast<uint16_t>(port), 5000) !=
            kelctl::Status::Ok) {
            std::fprintf(stderr, "cannot connect: %s\n", client.error().c_str());
            return false;
        }
        client.setTimeout(5000);
        return true;
    }
};
