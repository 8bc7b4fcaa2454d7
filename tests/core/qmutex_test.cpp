// Data under a QMutex, written by one thread while another reads it: the
// pattern of the receiver reports and the named mutexes of Utils. Both
// threads often have to wait for the lock, which Qt does inside its library;
// under ThreadSanitizer this case fails unless such a lock counts as a lock.
#include <gtest/gtest.h>

#include <QMutex>
#include <algorithm>
#include <array>
#include <thread>

namespace {

TEST(QMutexGuard, ContendedLockKeepsEveryReadWhole) {
    QMutex mutex;
    std::array<int, 64> record{};
    std::thread writer([&] {
        for (int i = 1; i <= 3000; ++i) {
            QMutexLocker lock(&mutex);
            record.fill(i);
        }
    });
    bool whole = true;
    for (int i = 0; i < 3000; ++i) {
        QMutexLocker lock(&mutex);
        whole = whole &&
                std::all_of(record.begin(), record.end(), [&](int v) { return v == record[0]; });
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(record[63], 3000);
}

}  // namespace
