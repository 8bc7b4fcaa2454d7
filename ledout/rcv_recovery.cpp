/*
 * Manages receiving-card packages in two folders: it checks names, resolves paths kept inside
 * their folder, stores packages atomically, lists and deletes them, and reads their fields. Every
 * read goes through readAt, which opens the file anew under Utils::_file_deal_mutex and reads an
 * exact byte range. A package starts with an entry count and a table of 12-byte section entries.
 * The update_ methods form a cursor held in members and must run in order: screen head, screen
 * record, XY head, port count, port record, card block, then operation records. The
 * smart-debugging section has its own head, count and records.
 */
#include "ledout/rcv_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <cerrno>
#include <climits>

#include "core/atomic_file.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/utils.h"

namespace {
// Little-endian reads; package fields are stored low byte first.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Sets the reason when one is wanted and returns false, so callers can return its result directly.
bool refuse(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// The names of an opened folder's files: links too unless `onlyRegular`.
QStringList filesIn(int dir, bool onlyRegular) {
    QStringList names;
    // fdopendir hands the copy to closedir, so the caller's dir stays open for fstatat and
    // unlinkat.
    const int copy = dir >= 0 ? ::dup(dir) : -1;  // closedir closes it
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0) ::close(copy);
        return names;
    }
    while (dirent* entry = ::readdir(listing)) {
        struct stat st;
        // Entries that cannot be stat'ed are skipped, and so are folders, . and .. among them;
        // because links are not followed, a link to a folder is listed as a link.
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (onlyRegular && !S_ISREG(st.st_mode)) continue;
        names << QFile::decodeName(entry->d_name);
    }
    ::closedir(listing);
    return names;
}
constexpr uint32_t kScreenHeadSize = 32;
constexpr uint32_t kScreenRecordSize = 52;
constexpr uint32_t kPortRecordSize = 12;
constexpr uint32_t kSmartHeadSize = 16;
}  // namespace

bool rcvRecovery::nameAllowed(const QString& name, QString* why) {
    // These rules keep the name to a single entry of the folder.
    if (name.isEmpty()) return refuse(why, "empty package name");
    if (name == "." || name == "..")
        return refuse(why, "package name \"" + name + "\" is a folder");
    if (name.contains('/') || name.contains('\\'))
        return refuse(why, "package name \"" + name + "\" is a path");
    if (name.contains(QChar(0))) return refuse(why, "package name holds a NUL character");
    // The limit counts bytes of the encoded name, so a name made of multibyte characters reaches
    // it with fewer characters.
    if (QFile::encodeName(name).size() > NAME_MAX)
        return refuse(why, "package name longer than " + QString::number(NAME_MAX) + " bytes");
    return true;
}

QString rcvRecovery::packagePath(const QString& folder, const QString& name, QString* why) {
    QString reason;
    if (!nameAllowed(name, &reason)) {
        if (why) *why = reason;
        writeLogMsg(2, "receiving-card package refused: " + reason);
        return {};
    }
    const QString path = QDir(Paths::map(folder)).filePath(name);
    // A link may point at another package of the same folder, never out of it.
    const int fd = Paths::openInside(path, O_PATH, &reason, Paths::map(folder));
    // ENOENT still yields a path, so a new package can be written; any other failure refuses the
    // name.
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
        if (why) *why = reason;
        writeLogMsg(2, "receiving-card package refused: " + reason);
        return {};
    }
    return path;
}

int rcvRecovery::openPackage(const QString& path, QString* why) {
    QString reason;
    const int fd =
        Paths::openInside(path, O_RDONLY | O_NONBLOCK, &reason, QFileInfo(path).absolutePath());
    // A missing package is not logged; it is only reported through errno and why.
    if (fd < 0 && errno != ENOENT) writeLogMsg(2, "receiving-card package not read: " + reason);
    if (fd < 0 && why) *why = reason;
    return fd;
}

bool rcvRecovery::storePackage(const QString& folder, const QString& name, const QByteArray& bytes,
                               QString* why) {
    // Only the two package folders take writes; packagePath then checks the name.
    if (folder != kRecoveryDir && folder != kSmartDir) {
        if (why) *why = folder + " is not a package folder";
        writeLogMsg(2, "receiving-card package refused: " + folder + " is not a package folder");
        return false;
    }
    const QString path = packagePath(folder, name, why);
    if (path.isEmpty()) return false;
    if (!AtomicFile::write(path, bytes)) {
        if (why) *why = "cannot write " + folder + "/" + name;
        return false;
    }
    return true;
}

int rcvRecovery::deleteAll() {
    int removed = 0;
    // Links are removed too, but folders are not, since filesIn leaves them out; a folder that
    // cannot be opened gives no names.
    for (const char* folder : {kSmartDir, kRecoveryDir}) {
        const int dir = Paths::openFolderInside(Paths::map(folder), false);
        for (const QString& n : filesIn(dir, false)) {
            // unlinkat takes a link away, not its target.
            const bool ok = ::unlinkat(dir, QFile::encodeName(n).constData(), 0) == 0;
            debugPrint(ok ? "\n delete ok %s \n " : "\n delete error %s \n ", qPrintable(n));
            removed += ok ? 1 : 0;
        }
        if (dir >= 0) ::close(dir);
    }
    // The count covers both folders.
    return removed;
}

bool rcvRecovery::readAt(const QString& path, uint64_t offset, uint8_t* out, uint32_t n) {
    // The shared mutex serialises package reads with any other code that takes it.
    QMutexLocker lock(&Utils::_file_deal_mutex);
    const int fd = openPackage(path);
    if (fd < 0) return false;
    struct stat st;
    // A non-regular file or a range past the end fails before any read: 10 bytes at offset 95 of a
    // 100-byte file fail.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              offset + n <= static_cast<uint64_t>(st.st_size);
    for (uint32_t done = 0; ok && done < n;) {
        const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        // A read of 0 bytes means end of file came early, and it fails the whole read.
        ok = r > 0;
        if (ok) done += static_cast<uint32_t>(r);
    }
    ::close(fd);
    return ok;
}

int rcvRecovery::check_file_dir(const QString& path) {
    QDir dir(Paths::map(path));
    if (dir.exists()) return 0;
    QDir().mkpath(dir.path());
    // 1 means the folder was missing; it is returned whether or not mkpath succeeds.
    return 1;
}

int rcvRecovery::get_dir_file(const QString& path) {
    const int dir = Paths::openFolderInside(Paths::map(path), false);
    if (dir < 0) return 1;
    // Only regular files are listed here, unlike in deleteAll.
    QStringList names = filesIn(dir, true);
    ::close(dir);
    names.sort();
    std::lock_guard<std::mutex> lock(listMutex_);
    // Any path other than the recovery folder fills the smart list.
    if (QDir::cleanPath(path) == kRecoveryDir)
        recoveryFiles_ = names;
    else
        smartFiles_ = names;
    return 0;
}

QStringList rcvRecovery::recoveryFiles() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return recoveryFiles_;
}

QStringList rcvRecovery::smartFiles() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return smartFiles_;
}

void rcvRecovery::init_para() {
    screenRead_ = netRead_ = false;
    xyStart_ = screenPart_ = blockStart_ = smartOps_ = 0;
    screenNetNum_ = 0;
    // -1 marks that no card block has been walked.
    walkedCard_ = -1;
    operateTimes_ = smartTimes_ = 0;
    rcvId_ = 0;
}

int rcvRecovery::get_rcvPackedFileNum(const QString& path) {
    uint8_t head[4];
    if (!readAt(path, 0, head, 4)) return 1;
    // Byte 3 alone holds the count, so there are at most 255 entries.
    packedNum_ = head[3];
    debugPrint("\n pack file num = %d  \n", packedNum_);
    return 0;
}

int rcvRecovery::get_rcvPackedFileInfo(const QString& path, int index) {
    if (index < 0 || index >= packedNum_) return 1;
    uint8_t e[12];
    // Entry i sits at 4 + 12 * i, so index 2 is at byte 28. Bytes 0-1 are the type, 4-7 the length
    // and 8-11 the offset; bytes 2-3 are not read.
    if (!readAt(path, 4 + 12 * static_cast<uint64_t>(index), e, 12)) return 1;
    packed_.type = le16(e);
    packed_.length = le32(e + 4);
    packed_.offset = le32(e + 8);
    return 0;
}

int rcvRecovery::findType(const QString& path, uint16_t type, PackedInfo& out) {
    if (get_rcvPackedFileNum(path)) return 1;
    bool found = false;
    for (int i = 0; i < packedNum_; ++i) {
        if (get_rcvPackedFileInfo(path, i)) return 1;
        // Later entries of the same type replace earlier ones, so the last match wins; one failed
        // entry read fails the whole search.
        if (packed_.type == type) out = packed_, found = true;
    }
    if (!found) debugPrint("\n no file type error ");
    return found ? 0 : 1;
}

int rcvRecovery::update_rcvScreenHead(const QString& path) {
    PackedInfo info;
    if (findType(path, kScreenFile, info)) return 1;
    uint8_t h[kScreenHeadSize];
    if (!readAt(path, info.offset, h, kScreenHeadSize)) return 1;
    // Only these fields of the 32-byte head are taken.
    screenHead_.type = h[2];
    screenHead_.rcv_para_len = le32(h + 4);
    screenHead_.rcv_para_crc32 = le32(h + 8);
    screenHead_.rcv_xy_len = le32(h + 12);
    screenHead_.rcv_xy_crc32 = le32(h + 16);
    screenHead_.screen_num = h[20];
    // packed_ keeps the screen section's entry, not whichever entry findType read last.
    packed_ = info;
    return 0;
}

int rcvRecovery::update_rcvScreenIDinfo(const QString& path, int screen) {
    // screen_num comes from update_rcvScreenHead, which must run first.
    if (screen < 0 || screen >= screenHead_.screen_num) return 1;
    PackedInfo info;
    if (findType(path, kScreenFile, info)) return 1;
    uint8_t r[kScreenRecordSize];
    // Screen 1 is read at offset + 32 + 52 = offset + 84.
    uint64_t at = uint64_t(info.offset) + kScreenHeadSize + kScreenRecordSize * uint64_t(screen);
    if (!readAt(path, at, r, kScreenRecordSize)) return 1;
    screenInfo_.config_id = le32(r);
    screenInfo_.net_use = le32(r + 4);
    screenInfo_.rcv_para_offset = le32(r + 36);
    screenInfo_.rcv_para_len = le32(r + 40);
    screenInfo_.rcv_xy_offset = le32(r + 44);
    screenInfo_.rcv_xy_len = le32(r + 48);
    screenRead_ = true;
    // A new screen invalidates the port record read before it.
    netRead_ = false;
    return 0;
}

int rcvRecovery::update_rcvXYHead(const QString& path) {
    PackedInfo info;
    if (findType(path, kXyFile, info)) return 1;
    uint8_t h[16];
    // The 16 bytes are read only to confirm that the head is there.
    if (!readAt(path, info.offset, h, 16)) return 1;
    xyStart_ = info.offset;
    return 0;
}

int rcvRecovery::update_rcvXYscreenNetnum(const QString& path) {
    // Needs a screen record and the XY head; an xyStart_ of 0 counts as not read.
    if (!screenRead_ || xyStart_ == 0) return 1;
    screenPart_ = xyStart_ + screenInfo_.rcv_xy_offset;
    uint8_t n[2];
    if (!readAt(path, screenPart_, n, 2)) return 1;
    screenNetNum_ = le16(n);
    debugPrint("\n screen_net_num = %d \n", screenNetNum_);
    return 0;
}

int rcvRecovery::update_rcvXYscreenNetpara(const QString& path, int net) {
    if (net < 0 || net >= screenNetNum_) return 1;
    uint8_t r[kPortRecordSize];
    // Port records follow a 4-byte field, so port 2 is at screenPart_ + 4 + 24 = screenPart_ + 28.
    if (!readAt(path, screenPart_ + 4 + kPortRecordSize * uint64_t(net), r, kPortRecordSize))
        return 1;
    netPara_.net_ledx = le16(r);
    netPara_.net_rcv_num = le16(r + 2);
    netPara_.net_para_offset = le32(r + 4);
    netPara_.net_para_len = le32(r + 8);
    netRead_ = true;
    // The new port's blocks must be walked from its first card.
    walkedCard_ = -1;
    return 0;
}

int rcvRecovery::update_rcvXYrcvOperateTimes(const QString& path, int card, bool first) {
    if (!netRead_ || card < 0 || card >= netPara_.net_rcv_num) return 1;
    // Walking resumes from the last card reached when the target is at or past it; otherwise it
    // restarts at the port's first block.
    if (first || walkedCard_ < 0 || card < walkedCard_) {
        walkedCard_ = 0;
        blockStart_ = screenPart_ + netPara_.net_para_offset;
    }
    uint8_t b[4];
    while (true) {
        if (!readAt(path, blockStart_, b, 4)) return 1;
        if (walkedCard_ == card) break;
        // A block is its 4-byte head and its records; the next card follows.
        blockStart_ += 4 + uint64_t(kOperateRecordSize) * le16(b + 2);
        ++walkedCard_;
    }
    // b holds the target card's head: its id, then its record count.
    rcvId_ = le16(b);
    operateTimes_ = le16(b + 2);
    return 0;
}

int rcvRecovery::update_rcvXYrcvOperatepara(const QString& path, int index, bool smart) {
    uint32_t times = smart ? smartTimes_ : operateTimes_;
    if (index < 0 || static_cast<uint32_t>(index) >= times) return 1;
    // Reading a port record resets walkedCard_ to -1, so a card block must be found after it.
    if (!smart && walkedCard_ < 0) return 1;
    // A card's records start after its 4-byte head; smart records start at smartOps_.
    uint64_t at = (smart ? smartOps_ : blockStart_ + 4) + uint64_t(kOperateRecordSize) * index;
    uint8_t r[kOperateRecordSize];
    if (!readAt(path, at, r, kOperateRecordSize)) return 1;
    OperatePara op;
    op.data_offset = le32(r);
    op.dataLen = le32(r + 4);
    op.targetAddr = le32(r + 8);
    op.timeticks = le32(r + 12);
    op.type = r[16];
    op.target = r[17];
    // Types 1 to 7 and 16 pass; anything else fails, and operate_ keeps the previous record.
    const bool typeKnown = (op.type >= 1 && op.type <= 7) || op.type == 16;
    if (!typeKnown) {
        debugPrint("\t operate_error  ");
        return 1;
    }
    // operate_ changes only when both the type and the target checks pass.
    if (op.target < 1 || op.target > 3) {
        debugPrint("\t target_error  ");
        return 1;
    }
    operate_ = op;
    return 0;
}

int rcvRecovery::update_rcvOperatedata(const QString& path, uint32_t offset, uint8_t* buffer,
                                       uint32_t length) {
    // Turns readAt's result into 0 on success and 1 on failure.
    return readAt(path, offset, buffer, length) ? 0 : 1;
}

int rcvRecovery::update_smartDebugingHead(const QString& path) {
    PackedInfo info;
    if (findType(path, kSmartDebugFile, info)) return 1;
    uint8_t h[kSmartHeadSize];
    if (!readAt(path, info.offset, h, kSmartHeadSize)) return 1;
    // smartOps_ points past the 16-byte head and a 4-byte count, at the first record.
    smartOps_ = uint64_t(info.offset) + kSmartHeadSize + 4;
    // No record can be read until update_smartDebugingOperateTimes reads the count.
    smartTimes_ = 0;
    return 0;
}

int rcvRecovery::update_smartDebugingOperateTimes(const QString& path) {
    // A smartOps_ of 0 means the head was not read.
    if (smartOps_ == 0) return 1;
    uint8_t n[4];
    // The count sits in the 4 bytes just before the first record.
    if (!readAt(path, smartOps_ - 4, n, 4)) return 1;
    smartTimes_ = le32(n);
    return 0;
}

int rcvRecovery::update_smartDebugingOperatepara(const QString& path, int index) {
    // Same record layout and checks as a card's records, indexed from smartOps_.
    return update_rcvXYrcvOperatepara(path, index, true);
}
