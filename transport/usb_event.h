#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/usb_codes.h"

// What one kernel device event ("add@/devices/...", then its KEY=VALUE
// entries, each ended by a NUL) tells the panel, in order:
//  - added, with the path holding an element "block" and after it the first
//    disk's partition "sda0".."sda9", while `storageDriverPresent()` says
//    the USB storage driver is loaded: StorageReady, then Added;
//  - any other device added: Added; a device removed: Removed;
//  - anything else (other actions, no device path, longer than the kernel
//    sends, no text at all): nothing.
// `storageDriverPresent` is asked only for such a partition.
std::vector<int> usbEventCodes(const std::string& event,
                               const std::function<bool()>& storageDriverPresent);
