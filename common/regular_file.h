#pragma once
#include <cstddef>
#include <string>

// Reads a file only when it is a regular file. The open never blocks: a FIFO
// in place of a data file would otherwise hang its reader for ever, and a
// device would never end.
enum class FileRead { Ok, Missing, NotRegular, Failed };

// Reads at most `maxBytes` into `out`. On Failed `error` holds the reason.
FileRead readRegularFile(const std::string& path, std::string& out, size_t maxBytes,
                         std::string* error = nullptr);
// The same from a descriptor opened (non-blocking) by the caller, who closes it.
FileRead readRegularFd(int fd, std::string& out, size_t maxBytes, std::string* error = nullptr);
