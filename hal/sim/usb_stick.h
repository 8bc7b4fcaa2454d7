#pragma once
// The USB stick of the simulated board. The folder "<root>/mnt/usb1" is the
// stick as the application sees it once it is mounted. Plugging raises the
// kernel events a real stick raises (the USB device, its disk sda and the
// partition sda1) after the stick's files are in place and the storage
// driver's marker "<root>/proc/scsi/usb-storage" exists; pulling moves the
// files aside to "<state dir>/usb-stick" (a rename: they are intact for the
// next plug), removes the marker and raises the removal events. Whether the
// stick is in is the marker's existence, so it survives a restart of the
// board as a stick left in the box does.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hal::sim {

class UsbStick {
public:
    static constexpr const char* kPipeFile = "usb";           // in the state dir
    static constexpr const char* kAsideFolder = "usb-stick";  // in the state dir
    static constexpr const char* kStickFolder = "/mnt/usb1";  // under the root
    static constexpr const char* kStorageMarker = "/proc/scsi/usb-storage";

    enum class Action { Plug, Pull };
    // "plug" or "pull", any case.
    static bool actionOfText(const std::string& text, Action& action);

    // The kernel's event texts of one plug (Plug) or pull, in the order the
    // kernel sends them; `sequence` numbers them.
    static std::vector<std::string> eventTexts(Action action, unsigned& sequence);

    using Raise = std::function<void(const std::string& event)>;
    UsbStick(std::string root, std::string stateDir, Raise raise);

    // False, with the reason in `why`, when there is nothing to do (already
    // in, already out) or the files cannot be moved without overwriting any:
    // then nothing changed.
    bool plug(std::string* why = nullptr);
    bool pull(std::string* why = nullptr);
    bool plugged() const;
    // One line of the board's pipe: "plug" or "pull"; anything else, and a
    // refusal, is reported on the console.
    void takeLine(const std::string& line, const std::string& pipePath);

    std::string folder() const { return root_ + kStickFolder; }
    std::string aside() const { return stateDir_ + "/" + kAsideFolder; }
    std::string marker() const { return root_ + kStorageMarker; }

private:
    std::string root_;
    std::string stateDir_;
    Raise raise_;
    std::mutex mutex_;  // the pipe's thread and the back doors
    unsigned sequence_ = 1;
};

}  // namespace hal::sim
