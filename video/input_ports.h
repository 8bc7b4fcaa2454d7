#pragma once
#include <cstdint>

// Numbering of the input ports. A user source (DSP_INPUT_PORT) is also the
// receiver device that serves it; the scaler sees the same signal on its own
// port number.
//
//   source  receiver        scaler port  name
//   0       IT6602 slot 0   2            "DVI"
//   1       IT6602 slot 1   1            "EXT"
//   2       IT6602 slot 2   0            "HDMI1(1.4)"
//   3       iTE6805         5            "HDMI2(1.4)"
//   4, 5    none            none         "HDMI3(2.0)", "HDMI4(2.0)"
namespace InputPorts {
constexpr int kSourceCount = 6;    // sources the layout accepts
constexpr int kReceiverSlots = 4;  // receiver slots with an EDID memory
constexpr int kScalerPorts = 6;    // scaler ports 0..3 parallel, 4..5 V-by-One
constexpr int kNone = 255;

inline const char* sourceName(int source) {
    static const char* const names[kSourceCount] = {"DVI",        "EXT",        "HDMI1(1.4)",
                                                    "HDMI2(1.4)", "HDMI3(2.0)", "HDMI4(2.0)"};
    return source >= 0 && source < kSourceCount ? names[source] : "";
}
}  // namespace InputPorts

// Scaler port of a user source; 255 for a source the scaler cannot take.
inline int kelApi_inputCvtC331(int source) {
    switch (source) {
        case 0:
            return 2;
        case 1:
            return 1;
        case 2:
            return 0;
        case 3:
            return 5;
        default:
            return InputPorts::kNone;
    }
}

// Receiver device feeding a scaler port; 255 for a port without one.
inline int kelApi_GetPortDevId(int c331Port) {
    switch (c331Port) {
        case 0:
            return 2;
        case 1:
            return 1;
        case 2:
            return 0;
        case 5:
            return 3;
        default:
            return InputPorts::kNone;
    }
}
