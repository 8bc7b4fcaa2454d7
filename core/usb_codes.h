#pragma once

// The USB watcher's codes, as para_sync hands them to the page on screen.
namespace UsbCode {
enum : int {
    Added = 100,         // a device came (any device: a stick, a keyboard, a disk)
    Removed = 101,       // a device went
    StorageReady = 102,  // a partition of the stick's disk is there to be mounted
};
}  // namespace UsbCode
