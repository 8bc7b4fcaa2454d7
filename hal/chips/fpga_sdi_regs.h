#pragma once
// Registers of the sending card's FPGA that serve the SDI output path beside
// the HDMI transmitter: two control registers and the reset line of the SDI
// serialiser (GS2971). The start-up wiring writes them, the simulated FPGA
// answers to them.
namespace fpga_sdi {

constexpr int kControl0 = 44;
constexpr int kControl1 = 45;
constexpr int kSerialiserReset = 46;  // bit 0: 0 holds the serialiser in reset, 1 lets it run

}  // namespace fpga_sdi
