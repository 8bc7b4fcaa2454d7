#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace hal {

// A raw serial line ("/dev/ttyS%d"), opened non-blocking.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens the device raw and non-blocking, without a controlling terminal.
    virtual bool openDevice() = 0;
    virtual void close() = 0;
    // Descriptor to wait on with poll/select; -1 while closed.
    virtual int fd() const = 0;
    // The device's name, for messages.
    virtual std::string path() const = 0;
    virtual ssize_t read(void* data, size_t length) = 0;
    virtual ssize_t write(const void* data, size_t length) = 0;
    // Line speed in bit/s; false for a speed the line cannot run.
    virtual bool setSpeed(int baud) = 0;
    // 7 or 8 data bits, 1 or 2 stop bits, parity 'n', 'e', 'o' or 's' (either
    // case); false for anything else.
    virtual bool setFormat(int dataBits, int stopBits, char parity) = 0;
    // The modem-control RTS line: on an RS-485 line it turns the driver round.
    virtual bool setRts(bool high) = 0;
    // Waits until every written byte has left the transmitter.
    virtual bool drain() = 0;

    bool isTerminal() const { return fd() >= 0 && ::isatty(fd()) == 1; }
    // Opens the line raw, 8N1 at `baud`; closed again when a setting fails.
    bool open(int baud) {
        if (!openDevice()) return false;
        if (setFormat(8, 1, 'n') && setSpeed(baud)) return true;
        close();
        return false;
    }
};

}  // namespace hal
