#include "hal/sim/usb_stick.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>

#include "hal/sim/line_pipe.h"

namespace hal::sim {
namespace fs = std::filesystem;

namespace {

// Where the stick hangs in the device tree: port 1 of the first host
// controller, one SCSI disk behind its storage interface.
constexpr const char* kUsbDevice = "/devices/platform/soc/usb0/usb1/1-1";
constexpr const char* kDisk =
    "/devices/platform/soc/usb0/usb1/1-1/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";

struct DeviceEvent {
    std::string path;
    std::vector<std::string> keys;  // beside ACTION, DEVPATH and SEQNUM
};

std::vector<DeviceEvent> stickDevices() {
    return {
        {kUsbDevice,
         {"SUBSYSTEM=usb", "MAJOR=189", "MINOR=1", "DEVNAME=bus/usb/001/002", "DEVTYPE=usb_device",
          "BUSNUM=001", "DEVNUM=002"}},
        {kDisk, {"SUBSYSTEM=block", "MAJOR=8", "MINOR=0", "DEVNAME=sda", "DEVTYPE=disk"}},
        {std::string(kDisk) + "/sda1",
         {"SUBSYSTEM=block", "MAJOR=8", "MINOR=1", "DEVNAME=sda1", "DEVTYPE=partition", "PARTN=1"}},
    };
}

// "add@/devices/...", then KEY=VALUE entries, each ended by a NUL as the
// kernel sends them.
std::string eventText(const char* action, const DeviceEvent& device, unsigned sequence) {
    std::string text = std::string(action) + "@" + device.path;
    text += '\0';
    std::vector<std::string> keys = {std::string("ACTION=") + action, "DEVPATH=" + device.path};
    keys.insert(keys.end(), device.keys.begin(), device.keys.end());
    keys.push_back("SEQNUM=" + std::to_string(sequence));
    for (const std::string& key : keys) {
        text += key;
        text += '\0';
    }
    return text;
}

// Whether `path` holds anything: a folder with entries, or anything that is
// not a folder (a link or a file in the folder's place counts as content).
bool holdsFiles(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (!fs::exists(st)) return false;
    if (!fs::is_directory(st)) return true;
    return !fs::is_empty(path, ec) || ec;
}

}  // namespace

bool UsbStick::actionOfText(const std::string& text, Action& action) {
    if (strcasecmp(text.c_str(), "plug") == 0) {
        action = Action::Plug;
        return true;
    }
    if (strcasecmp(text.c_str(), "pull") == 0) {
        action = Action::Pull;
        return true;
    }
    return false;
}

std::vector<std::string> UsbStick::eventTexts(Action action, unsigned& sequence) {
    std::vector<DeviceEvent> devices = stickDevices();
    std::vector<std::string> texts;
    if (action == Action::Plug) {
        for (const DeviceEvent& d : devices) texts.push_back(eventText("add", d, sequence++));
    } else {
        // Partition first, the USB device last.
        for (auto d = devices.rbegin(); d != devices.rend(); ++d)
            texts.push_back(eventText("remove", *d, sequence++));
    }
    return texts;
}

UsbStick::UsbStick(std::string root, std::string stateDir, Raise raise)
    : root_(std::move(root)), stateDir_(std::move(stateDir)), raise_(std::move(raise)) {}

bool UsbStick::plugged() const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(marker(), ec));
}

bool UsbStick::plug(std::string* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string reason;
    std::error_code ec;
    if (plugged()) {
        reason = "the stick is already plugged in";
    } else if (fs::exists(fs::symlink_status(aside(), ec))) {
        // The files of the stick pulled last come back, unless the user
        // filled the stick's folder meanwhile: then neither is overwritten.
        if (holdsFiles(folder())) {
            reason = "both " + folder() + " and " + aside() +
                     " (the stick pulled last) hold files; move or remove one of them";
        } else {
            fs::remove(folder(), ec);
            fs::create_directories(fs::path(folder()).parent_path(), ec);
            fs::rename(aside(), folder(), ec);
            if (ec) reason = "cannot move " + aside() + " to " + folder() + ": " + ec.message();
        }
    } else {
        // Whatever the user put there is the stick.
        fs::create_directories(folder(), ec);
        if (ec) reason = "cannot make " + folder() + ": " + ec.message();
    }
    if (reason.empty()) {
        fs::create_directories(marker(), ec);
        if (ec) reason = "cannot make " + marker() + ": " + ec.message();
    }
    if (!reason.empty()) {
        if (why) *why = reason;
        return false;
    }
    for (const std::string& text : eventTexts(Action::Plug, sequence_)) raise_(text);
    return true;
}

bool UsbStick::pull(std::string* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string reason;
    std::error_code ec;
    if (!plugged()) {
        reason = "no stick is plugged in";
    } else if (holdsFiles(aside())) {
        reason = aside() + " already holds files; move or remove them to pull the stick";
    } else if (fs::exists(fs::symlink_status(folder(), ec))) {
        fs::remove(aside(), ec);
        fs::rename(folder(), aside(), ec);
        if (ec) reason = "cannot move " + folder() + " to " + aside() + ": " + ec.message();
    }
    if (!reason.empty()) {
        if (why) *why = reason;
        return false;
    }
    // The mount point stays, empty, as on the device.
    fs::create_directories(folder(), ec);
    fs::remove_all(marker(), ec);
    for (const std::string& text : eventTexts(Action::Pull, sequence_)) raise_(text);
    return true;
}

void UsbStick::takeLine(const std::string& line, const std::string& pipePath) {
    Action action;
    if (!actionOfText(line, action)) {
        std::fprintf(stderr, "simulated board: %s: unknown word \"%s\" skipped (plug or pull)\n",
                     pipePath.c_str(), LinePipe::printable(line).c_str());
        return;
    }
    std::string why;
    if (!(action == Action::Plug ? plug(&why) : pull(&why)))
        std::fprintf(stderr, "simulated board: %s %s: %s\n", pipePath.c_str(), line.c_str(),
                     why.c_str());
}

}  // namespace hal::sim
