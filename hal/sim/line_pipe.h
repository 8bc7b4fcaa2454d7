#pragma once
// A back door of the simulated board that users and tools write lines into:
// a named pipe in the board's folder. The pipe is read whenever it is
// readable; the board keeps a writer end of its own open, so the reader never
// sees an end of file between two writers.
#include <functional>
#include <string>
#include <thread>

namespace hal::sim {

class LinePipe {
public:
    static constexpr size_t kMaxLine = 64;  // a longer line is no command: dropped whole

    // Creates the named pipe `path` (or takes the named pipe found there) and
    // hands every line read from it to `take`, in order, on its own thread:
    // without its newline and surrounding blanks, empty lines left out.
    // Anything else in that place is left alone and the back door stays shut.
    using Take = std::function<void(const std::string& line)>;
    LinePipe(std::string path, Take take);
    ~LinePipe();
    LinePipe(const LinePipe&) = delete;
    LinePipe& operator=(const LinePipe&) = delete;

    bool open() const { return reader_ >= 0; }
    const std::string& path() const { return path_; }

    // A line as a console message may show it: control characters as '?'.
    static std::string printable(std::string line);

private:
    void run();
    void take(const char* data, size_t length);
    void finishLine();

    std::string path_;
    Take take_;
    int reader_ = -1;
    int writer_ = -1;  // keeps the pipe from reading as ended
    int stopFd_ = -1;
    std::string line_;
    bool overlong_ = false;
    std::thread thread_;
};

}  // namespace hal::sim
