/*
 * Keeps one package file open by descriptor for a whole upgrade: open admits only a regular file
 * reached inside the stick's folder and records its device, inode and size, read fetches bytes at
 * absolute offsets from that descriptor, and present compares what the path names now with the
 * recorded device and inode.
 */
#include "ledout/stick_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMutexLocker>
#include <cerrno>

#include "core/paths.h"
#include "core/utils.h"

StickPackage::~StickPackage() {
    if (fd_ >= 0) ::close(fd_);
}

bool StickPackage::open(const QString& mappedPath, const QString& mappedFolder, QString* why) {
    QMutexLocker lock(&Utils::_file_deal_mutex);
    fd_ = Paths::openInside(mappedPath, O_RDONLY | O_NONBLOCK, why, mappedFolder);
    struct stat st;
    // fstat goes by the open descriptor, so the check is of the file actually opened.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        if (why) *why = mappedPath + " is not a regular file";
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) return false;
    path_ = mappedPath;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

bool StickPackage::read(uint64_t offset, uint32_t length, uint8_t* out) const {
    if (fd_ < 0) return false;
    QMutexLocker lock(&Utils::_file_deal_mutex);
    for (uint32_t done = 0; done < length;) {
        const ssize_t n =
            ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        // Interrupted reads retry; an error or end of file before length bytes fails.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool StickPackage::present() const {
    struct stat st;
    return fd_ >= 0 && ::stat(QFile::encodeName(path_).constData(), &st) == 0 &&
           st.st_dev == device_ && st.st_ino == inode_;
}
