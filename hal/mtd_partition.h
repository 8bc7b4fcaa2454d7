#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace hal {

struct MtdGeometry {
    uint32_t size = 0;
    uint32_t eraseSize = 0;
    uint32_t writeSize = 0;
};

// A raw flash partition ("/dev/mtdN"): erase before write, writes in pages.
class MtdPartition {
public:
    virtual ~MtdPartition() = default;
    virtual bool geometry(MtdGeometry& out) = 0;
    virtual bool unlock(uint32_t offset, uint32_t length) = 0;
    virtual bool erase(uint32_t offset, uint32_t length) = 0;
    virtual ssize_t writeAt(const void* data, size_t length, uint32_t offset) = 0;
    virtual ssize_t readAt(void* data, size_t length, uint32_t offset) = 0;
};

}  // namespace hal
