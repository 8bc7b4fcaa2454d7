#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hal/sim/model_behaviour.h"

namespace hal::sim {

constexpr int kInputPorts = 6;

// What the simulated board is made of. Read from a small JSON file (the format
// is documented in the README); anything left out takes the built-in default.
struct InputConfig {
    int port = 0;
    std::string name;
    bool signal = false;
    int width = 0;
    int height = 0;
    int refresh = 0;
    bool interlaced = false;
};

struct OutputConfig {
    int port = 0;
    int cards = 0;  // receiving cards chained behind this output port
    CardFaults faults;
    int identity = 1;   // the configuration identity the cards hold (0-254)
    int replaced = -1;  // a card just put in: blank, identity 255; -1 none
};

// A function card with a light sensor behind an output port ("sensor" key).
struct SensorConfig {
    int port = -1;  // output port 0-5 of FPGA A; -1: no such card
    int level = 8;  // the level 1-16 the sensor asks for
};

struct MtdConfig {
    std::string device;  // as the application names it, e.g. "/dev/mtd8"
    uint32_t size = 0;
    uint32_t eraseSize = 0;
    uint32_t writeSize = 0;
};

struct BoardConfig {
    uint32_t uid[3] = {0x4B454C31, 0x32374E00, 0x00000001};
    std::vector<InputConfig> inputs;
    std::vector<OutputConfig> outputs;
    std::vector<MtdConfig> mtds;
    SensorConfig sensor;
    bool wifi = false;
    bool lte = false;
    bool knob = true;
    FpgaBehaviour fpga;
    FlashBehaviour flash;

    static BoardConfig builtIn();
    // Parses JSON text; on a syntax, type or range error returns false and
    // names the key and the fault.
    static bool fromJson(const std::string& text, BoardConfig& out, std::string& error);
    static bool fromFile(const std::string& path, BoardConfig& out, std::string& error);
    // Input entries alone, as a bare list or as {"inputs": [...]}, checked
    // as in a description.
    static bool inputsFromJson(const std::string& text, std::vector<InputConfig>& out,
                               std::string& error);
};

}  // namespace hal::sim
