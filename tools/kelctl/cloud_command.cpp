// Plays the cloud service on the 4G module's line: one text command as
// command 0xC4, its reply line printed.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/kelctl/commands.h"

namespace kelctl {

const char* const kCloudHelp =
    "usage: kelctl --serial LINE cloud SELECTOR \"TEXT\"\n"
    "sends one cloud command (selector 0 checkLink, 1 setProperty, 2 getProperty,\n"
    "11 checkOnline, 13 verifyCA, ...) with its request line TEXT, e.g.\n"
    "  kelctl --serial run/root/sim/ttyS1 cloud 2 \"getProperty deviceid imei\"\n"
    "and prints the reply. The processor answers these only on the 4G module's line\n"
    "(<root>/sim/ttyS1 on the simulated board). Exit code 8 when the selector is refused.\n";

int runCloud(const Options& o) {
    const auto& w = o.words;
    unsigned long selector = 0;
    if (w.size() < 2 || w.size() > 3 || !parseNumber(w[1], 0xFF, selector))
        return usageError("cloud SELECTOR [\"TEXT\"]", kCloudHelp);
    // The text, empty when left out, always gets CR LF appended, so a bare selector sends just
    // "\r\n".
    std::string line = (w.size() == 3 ? w[2] : std::string()) + "\r\n";
    // The payload is the selector byte followed by the line. The vector starts filled with the
    // selector, and the copy overwrites every byte but byte 0.
    std::vector<uint8_t> payload(1 + line.size(), static_cast<uint8_t>(selector));
    std::copy(line.begin(), line.end(), payload.begin() + 1);
    Client client;
    Status s = openClient(o, client);
    Answer answer;
    // An opening failure skips the request and reaches failed below with the open's status.
    if (s == Status::Ok)
        s = client.transact(
            makeBody(static_cast<uint16_t>(o.destination), kPcAddress, 0xC4, payload), answer);
    if (s != Status::Ok) return failed(s, client);
    if (!answer.hasStatus() || answer.status() != 0) {
        std::fprintf(stderr, "kelctl: cloud command refused (status %d)\n",
                     answer.hasStatus() ? answer.status() : -1);
        return exitCode(Status::Refused);
    }
    // The reply text starts at byte 12, one past the byte after the status, and ends at the first
    // zero byte or the body's end.
    for (size_t i = 12; i < answer.body.size() && answer.body[i] != 0; ++i)
        std::fputc(answer.body[i], stdout);
    return 0;
}

}  // namespace kelctl
