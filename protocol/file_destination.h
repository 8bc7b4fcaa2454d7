#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "protocol/file_types.h"

// Puts a file that arrived whole, its digest checked, where its type says:
// files replaced atomically, packages through the package store, the
// kernel and the boot logo onto their flash partitions.
namespace FileDestination {
// `image` is the transfer's buffer: the file's `length` bytes from the
// start, for the logo after the header room (the whole buffer is the
// partition image). False, with the reason, when it could not be written;
// the old file then stays.
bool store(const FileType::Target& target, std::vector<uint8_t>& image, uint32_t length,
           QString* why);
}  // namespace FileDestination
