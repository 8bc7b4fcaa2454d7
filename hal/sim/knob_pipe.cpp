/*
 * Turns lines from the knob pipe into key presses: knobCodeOfText() accepts a key name or a
 * number, and takeLine() hands each accepted code to the press callback. Rejected lines are
 * counted and reported on stderr at most once a second.
 */
#include "hal/sim/knob_pipe.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "hal/knob_device.h"

namespace hal::sim {
namespace {

struct NamedKey {
    const char* name;
    uint32_t code;
};
constexpr NamedKey kKeys[] = {{"left", knob::kLeft},
                              {"right", knob::kRight},
                              {"ok", knob::kOk},
                              {"back", knob::kBack},
                              {"mode", knob::kMode}};

}  // namespace

bool knobCodeOfText(const std::string& text, uint32_t& code) {
    for (const NamedKey& k : kKeys) {
        // Names match without regard to case, so "OK" and "ok" give the same code.
        if (strcasecmp(text.c_str(), k.name) == 0) {
            code = k.code;
            return true;
        }
    }
    // strtoull would accept leading blanks and signs (negating "-1" into a huge value), so they
    // are refused beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts "0x10" as 16 and a leading 0 as octal. "12abc", an out-of-range value (errno
    // set) and anything over 32 bits are rejected.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno || end == text.c_str() || *end || value > 0xFFFFFFFFull) return false;
    code = static_cast<uint32_t>(value);
    return true;
}

KnobPipe::KnobPipe(const std::string& stateDir, Press press)
    : press_(std::move(press)),
      pipe_(stateDir + "/" + kPipeFile, [this](const std::string& line) { takeLine(line); }) {}

void KnobPipe::takeLine(const std::string& line) {
    uint32_t code = 0;
    if (knobCodeOfText(line, code)) {
        press_(code);
        return;
    }
    // One line a second at most: a stream of garbage must not flood the console.
    ++unknown_;
    const auto now = std::chrono::steady_clock::now();
    // For example, four bad lines within the second after a message are only counted; a fifth one
    // later prints "5 in all" and the count starts again.
    if (now - unknownShown_ < std::chrono::seconds(1)) return;
    unknownShown_ = now;
    std::fprintf(stderr,
                 "simulated board: %s: unknown key \"%s\" skipped (left, right, ok, back, mode "
                 "or a number)%s\n",
                 path().c_str(), LinePipe::printable(line).c_str(),
                 unknown_ > 1 ? (", " + std::to_string(unknown_) + " in all").c_str() : "");
    unknown_ = 0;
}

}  // namespace hal::sim
