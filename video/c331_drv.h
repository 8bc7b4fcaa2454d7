#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "hal/spi_device.h"

// Register access to the C331 over its SPI chip select: two-byte frames
// (address with bit 7 = write, then data), banked addressing with the bank
// cached, registers named by the codes of hal/chips/c331_regs.h.
class c331_drv {
public:
    c331_drv();

    int32_t current_bank = -1;
    uint32_t second_word = 0;

    void init_reg_acc_param();
    // Opens the scaler's chip select; returns a descriptor (≥ 0) or −1.
    int initialize();

    // Return the byte count moved, or −1.
    int SPI_Transfer(int fd, const uint8_t* tx, uint8_t* rx, int len);
    int SPI_Transfer_Write(int fd, const uint8_t* tx, int len);

    void write_C331(int fd, uint32_t code, uint32_t value, int bankOffset = 0);
    uint32_t read_C331(int fd, uint32_t code, int bankOffset = 0);
    void write_c331_mask(int fd, uint32_t code, uint32_t value, uint32_t mask, int bankOffset = 0);

    // The sending card shares the bus: its owner installs the operation that
    // drives both FPGA chip selects inactive before each scaler transfer.
    static void setFpgaChipSelectIdle(std::function<void()> idle);

    // SPI frames sent since start (for measurements).
    uint64_t framesSent() const { return frames_.load(); }

private:
    hal::SpiDevice* device();
    void selectBank(int fd, uint32_t code, int bankOffset);
    std::unique_ptr<hal::SpiDevice> spi_;
    uint64_t generation_ = ~uint64_t{0};
    std::atomic<uint64_t> frames_{0};
};
