/*
 * Checks the three tables that tie sources to the scaler: kelApi_inputCvtC331 maps a source to its
 * scaler port, with 255 for none, and sourceName gives its label, which is empty out of range.
 * kelApi_GetPortDevId maps a port back to its receiver device.
 */
#include "video/input_ports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InputPorts, SourcesScalerPortsAndReceiversCorrespond) {
    struct Case {
        int source, scalerPort;
        const char* name;
    } cases[] = {{0, 2, "DVI"},        {1, 1, "EXT"},          {2, 0, "HDMI1(1.4)"},
                 {3, 5, "HDMI2(1.4)"}, {4, 255, "HDMI3(2.0)"}, {5, 255, "HDMI4(2.0)"},
                 {6, 255, ""},         {-1, 255, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(kelApi_inputCvtC331(c.source), c.scalerPort) << c.source;
        EXPECT_EQ(std::string(InputPorts::sourceName(c.source)), c.name) << c.source;
        // A source the scaler takes comes back as its own receiver device.
        if (c.scalerPort != 255) {
            EXPECT_EQ(kelApi_GetPortDevId(c.scalerPort), c.source);
        }
    }
    // Ports 3, 4 and 6 have no receiver, and port 5 answers with source 3. Port -1 answers 255.
    const int devices[] = {2, 1, 0, 255, 255, 3, 255};
    for (int port = 0; port <= 6; ++port) EXPECT_EQ(kelApi_GetPortDevId(port), devices[port]);
    EXPECT_EQ(kelApi_GetPortDevId(-1), 255);
}

}  // namespace
