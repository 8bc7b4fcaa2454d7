#pragma once
#include <sys/types.h>

#include <cstddef>

namespace hal {

// A raw serial line ("/dev/ttyS%d"), opened non-blocking, 8N1.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool open(int baud) = 0;
    virtual void close() = 0;
    // Descriptor to wait on with poll/select; -1 while closed.
    virtual int fd() const = 0;
    virtual ssize_t read(void* data, size_t length) = 0;
    virtual ssize_t write(const void* data, size_t length) = 0;
};

}  // namespace hal
