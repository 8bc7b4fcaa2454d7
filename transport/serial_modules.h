#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "hal/serial_port.h"

// The serial lines of the control links, opened on the board's ports: the
// line settings, waiting for received bytes, and the half-duplex send that
// turns the RS-485 driver round with RTS.
class serial_modules {
public:
    serial_modules();
    ~serial_modules();
    serial_modules(const serial_modules&) = delete;
    serial_modules& operator=(const serial_modules&) = delete;

    // Opens serial port `port` at `speed`: the descriptor, or -1 after
    // printing "Open ttyS1 Port Faild!".
    int serial_init(int port, int speed);
    // Opens the port raw, 8N1, RTS high (receiving), at `speed`; -1 on failure.
    int ttyS_Open(int port, int speed);
    // The control link's speeds: 115200 down to 300; -1 for any other.
    static int UartSetSpeed(hal::SerialPort& line, int speed);
    // 7 or 8 data bits, 1 or 2 stop bits, parity n/e/o/s; -1 otherwise.
    static int UartSetParity(hal::SerialPort& line, int dataBits, int stopBits, char parity);

    // Waits up to `timeoutMs` (-1: until woken) for bytes on `fd` and reads up
    // to `length` of them; with `wantData` false it only waits for a wake.
    // Bytes read; 0 when nothing came; -1 when the line failed.
    ssize_t recv_uart_data(int fd, uint8_t* data, size_t length, int timeoutMs,
                           bool wantData = true);
    // RTS low, 2 ms for the driver to turn, the bytes, drain, RTS high again.
    // Bytes written; a line that takes nothing for long gives a short count.
    ssize_t uart_send(int fd, const uint8_t* data, size_t length);
    // Ends the current wait of recv_uart_data early; callable from any thread.
    void wake();
    void close(int fd);
    std::string devicePath(int fd) const;

private:
    hal::SerialPort* line(int fd) const;

    struct Open {
        std::unique_ptr<hal::SerialPort> port;
        int speed = 115200;
    };
    std::map<int, Open> lines_;
    int wakeFd_ = -1;
};
