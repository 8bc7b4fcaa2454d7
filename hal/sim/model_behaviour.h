#pragma once
#include <cstdint>

namespace hal::sim {

// How the sending card's chips behave and fail; read from the board file.

// The FPGA ("fpga" key).
struct FpgaBehaviour {
    uint8_t version[4] = {0x03, 0x02, 0x01, 0x20};  // registers 28..31; 31 must be 25..48
    bool silent = false;                            // never drives MISO: every read is 0xFF
    bool videoPresent = true;  // the video link from the scaler carries a picture
    uint16_t videoWidth = 1920;
    uint16_t videoHeight = 1080;
    uint32_t videoMeasure = 833333;  // clock measurement reported with the size
    uint32_t reloadMs = 200;         // a reload of the configuration takes this long
};

// Its SPI NOR flash ("flash" key).
struct FlashBehaviour {
    uint32_t sectorEraseUs = 2000;  // 4 KiB erase: busy this long
    uint32_t blockEraseUs = 8000;   // 32/64 KiB erase
    uint32_t pageProgramUs = 20;    // one page program
    bool busyForever = false;       // status never leaves write-in-progress
    bool failVerify = false;        // programmed pages keep one bit set
};

// The receiving cards of one output port (keys of an "outputs" entry).
struct CardFaults {
    int dropEvery = 0;     // 0: none; 1: every answer is lost; n: every n-th
    bool garbage = false;  // answers arrive scrambled, with a bad check byte
    int delayMs = 0;       // answers arrive this much later
    int silentCard = -1;   // this card (0-based) takes its frames but never answers
};

}  // namespace hal::sim
