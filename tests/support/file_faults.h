#pragma once
#include <QString>
#include <chrono>
#include <functional>

// Hostile file-system conditions for tests: a file system that is full, and
// special files (FIFOs) where the application expects its data files.

// A tmpfs of a few KiB mounted on a folder for the test's lifetime. Mounting
// needs the right to (root); when it is refused, mounted() is false and the
// test should skip.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& mountPoint, int kib);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    // Takes every free block with one file, then gives `leaveBytes` back: a
    // write needing more blocks than that fails with ENOSPC.
    bool fill(long leaveBytes = 0);

private:
    QString mountPoint_;
    bool mounted_ = false;
    QString why_;
};

// Makes a FIFO at `path`, creating its parent folders.
bool makeFifo(const QString& path);

// Runs `work`, which may block on the FIFO `fifo` if it opens it the blocking
// way. When it has not finished within `limit` the FIFO is opened and closed
// from this side until `work` returns (a blocked open then completes and reads
// an end of file), and false is returned: a hang fails the test instead of
// stalling the suite.
bool finishesWithin(const QString& fifo, const std::function<void()>& work,
                    std::chrono::milliseconds limit = std::chrono::seconds(3));
