/*
 * SmallFileSystem mounts a size-limited tmpfs, keeps strerror in why_ when the mount is refused,
 * and detaches it on destruction. fill writes 4 KiB blocks to a hidden .filler file until ENOSPC,
 * then truncates it to give bytes back. finishesWithin runs work on a thread and, past the limit,
 * unblocks it by opening the FIFO from this side.
 */
#include "tests/support/file_faults.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

SmallFileSystem::SmallFileSystem(const QString& mountPoint, int kib) : mountPoint_(mountPoint) {
    QDir().mkpath(mountPoint);
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                options.constData()) == 0) {
        mounted_ = true;
    } else {
        why_ = QString("cannot mount a small tmpfs here: %1").arg(std::strerror(errno));
    }
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH unmounts even while files on it are still open.
    if (mounted_) ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill(long leaveBytes) {
    const QByteArray path = QFile::encodeName(mountPoint_ + "/.filler");
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<char> block(4096, 'f');
    bool full = false;
    while (!full) {
        ssize_t n = ::write(fd, block.data(), block.size());
        // Only ENOSPC counts as full, so any other error or a zero-byte write makes fill return
        // false.
        if (n < 0) full = errno == ENOSPC;
        if (n <= 0) break;
    }
    struct stat st;
    if (full && leaveBytes > 0 && ::fstat(fd, &st) == 0)
        full = ::ftruncate(fd, st.st_size > leaveBytes ? st.st_size - leaveBytes : 0) == 0;
    ::close(fd);
    return full;
}

bool makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool finishesWithin(const QString& fifo, const std::function<void()>& work,
                    std::chrono::milliseconds limit) {
    // A writer released into a FIFO without readers gets EPIPE, not a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The result is taken before the worker is forced along, so a worker unblocked from here still
    // reports false.
    const bool inTime = done;
    const QByteArray path = QFile::encodeName(fifo);
    while (!done) {
        // Opening a FIFO read-write does not block, and it gives the worker's blocked open a peer.
        // Closing at once leaves the worker with an end of file, or with EPIPE if it writes. The
        // loop repeats because the worker may open the FIFO again.
        int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    return inTime;
}
