#pragma once

// The factory resets of the panel.
namespace FactoryReset {
enum class Keep {
    Network,         // the persistent settings take their factory values
    NetworkAndEdid,  // the same, but the EDID timings and what follows them stay
    Nothing,         // the network settings go back to the factory address too
};
// The factory address, mask and gateway.
constexpr const char* kAddress = "192.168.1.199";
constexpr const char* kMask = "255.255.255.0";
constexpr const char* kGateway = "192.168.1.1";

// Writes the factory values into the image for the scaler (and, for
// Keep::Nothing, stores and applies the factory network settings when the
// box has another address). A new LED screen size is handed to the sending
// card. False when the network settings could not be stored; the image is
// reset all the same.
bool run(Keep keep);
}  // namespace FactoryReset
