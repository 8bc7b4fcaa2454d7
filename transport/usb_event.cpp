#include "transport/usb_event.h"

#include <cctype>

#include "hal/hotplug_source.h"

namespace {

std::vector<std::string> elements(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// "sda1": a partition of the first SCSI disk, which a stick is on a box
// without other disks.
bool firstDiskPartition(const std::string& element) {
    return element.size() == 4 && element.compare(0, 3, "sda") == 0 &&
           std::isdigit(static_cast<unsigned char>(element[3]));
}

}  // namespace

std::vector<int> usbEventCodes(const std::string& event,
                               const std::function<bool()>& storageDriverPresent) {
    if (event.size() > hal::HotplugSource::kMaxEventBytes) return {};
    // The summary line before the first NUL: the action, '@', the device path.
    const std::vector<std::string> parts = elements(event.substr(0, event.find('\0')));
    if (parts.size() < 2 || parts[1].empty()) return {};
    if (parts[0] == "remove@") return {UsbCode::Removed};
    if (parts[0] != "add@") return {};
    bool underBlock = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "block") {
            underBlock = true;
        } else if (underBlock && firstDiskPartition(parts[i])) {
            if (storageDriverPresent && storageDriverPresent())
                return {UsbCode::StorageReady, UsbCode::Added};
            break;
        }
    }
    return {UsbCode::Added};
}
