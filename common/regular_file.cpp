/*
 * readRegularFile opens the path non-blocking and without taking a controlling terminal, then
 * hands the descriptor to readRegularFd, which refuses anything fstat does not report as a regular
 * file and reads 16 KiB chunks up to maxBytes.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

FileRead readRegularFile(const std::string& path, std::string& out, size_t maxBytes,
                         std::string* error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // An absent file, or a path running through a non-folder, counts as Missing and leaves
        // `error` untouched.
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::Missing;
        if (error) *error = std::strerror(errno);
        return FileRead::Failed;
    }
    const FileRead result = readRegularFd(fd, out, maxBytes, error);
    ::close(fd);
    return result;
}

FileRead readRegularFd(int fd, std::string& out, size_t maxBytes, std::string* error) {
    out.clear();
    struct stat st;
    // A failing fstat is also reported as NotRegular, without setting `error`.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileRead::NotRegular;
    char buffer[16384];
    // A longer file is cut off at maxBytes and still returns Ok; on Failed, `out` keeps whatever
    // was read before the error.
    while (out.size() < maxBytes) {
        size_t want = std::min(sizeof buffer, maxBytes - out.size());
        ssize_t n = ::read(fd, buffer, want);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = std::strerror(errno);
            return FileRead::Failed;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return FileRead::Ok;
}
