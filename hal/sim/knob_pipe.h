#pragma once
// The panel keys' back door of the simulated board: a named pipe
// "<state dir>/knob". A user or a test writes key names into it, one per line
// ("left", "right", "ok", "back", "mode", or a number: the code itself), and
// each line reaches the application as one event of the board's knob. The
// pipe is read whenever it is readable; the board keeps a writer end of its
// own open, so the reader never sees an end of file between two writers.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace hal::sim {

// The knob code of one key name (any case) or number (decimal or 0x-hex,
// 0..0xFFFFFFFF); false for anything else.
bool knobCodeOfText(const std::string& text, uint32_t& code);

class KnobPipe {
public:
    static constexpr const char* kPipeFile = "knob";
    static constexpr size_t kMaxLine = 64;  // a longer line is no key: dropped whole

    // Creates "<stateDir>/knob" (or takes the named pipe found there) and
    // hands every key read from it to `press`, in order, on its own thread.
    // Anything else in that place is left alone and the back door stays shut.
    using Press = std::function<void(uint32_t code)>;
    KnobPipe(const std::string& stateDir, Press press);
    ~KnobPipe();
    KnobPipe(const KnobPipe&) = delete;
    KnobPipe& operator=(const KnobPipe&) = delete;

    bool open() const { return reader_ >= 0; }
    const std::string& path() const { return path_; }

private:
    void run();
    void take(const char* data, size_t length);
    void finishLine();

    std::string path_;
    Press press_;
    int reader_ = -1;
    int writer_ = -1;  // keeps the pipe from reading as ended
    int stopFd_ = -1;
    std::string line_;
    bool overlong_ = false;
    std::thread thread_;
};

}  // namespace hal::sim
