// Coverage-guided variant of the frame fuzz test (clang's libFuzzer): the
// input is one received byte stream, cut, decoded and dispatched.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/utils.h"
#include "protocol/frame_link.h"
#include "tests/support/test_root.h"
#include "tests/transport/fake_card.h"
#include "transport/frame_cutter.h"

namespace {

struct Harness {
    TestRoot root;
    FakeCard card;
    FrameLink link{config(), card};
    std::vector<uint8_t> frame, answer;

    static FrameLink::Config config() {
        FrameLink::Config c;
        c.waitLimit = std::chrono::milliseconds(0);
        return c;
    }
};

Harness* harness = nullptr;

// Cuts, decodes and handles every frame of a received byte stream.
void receive(const uint8_t* data, size_t size) {
    FrameCutter cutter;
    size_t used = 0;
    while (used < size) {
        bool complete = false;
        used += cutter.feed(data + used, size - used, harness->frame, complete);
        if (!complete) continue;
        if (harness->link.handle(harness->frame.data(), harness->frame.size(), harness->answer) ==
            FrameLink::Outcome::Forwarded)
            harness->link.pollWait(harness->answer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_debugSwitch = 0;
    harness = new Harness();
    return 0;
}

// Odd first byte: the rest is a frame body, sent with its right check byte,
// so that the handlers behind the check are reached. Even: a raw byte stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (!(data[0] & 1)) {
        receive(data + 1, size - 1);
        return 0;
    }
    std::vector<uint8_t> body(data + 1, data + size);
    body.push_back(Utils::BCC(body.data(), body.size()));
    std::vector<uint8_t> wire = protocol_phy::encode(body.data(), body.size());
    receive(wire.data(), wire.size());
    return 0;
}
