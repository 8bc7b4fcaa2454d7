#include "protocol/file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMutexLocker>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/md5.h"
#include "core/paths.h"
#include "core/timed_duties.h"
#include "core/update_indication.h"
#include "core/utils.h"
#include "ledout/rcv_recovery.h"
#include "protocol/file_destination.h"
#include "protocol/file_types.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"
#include "protocol/requester.h"

using namespace FileTransfer;
using FrameField::put32;
using FrameField::u16;
using FrameField::u32;

namespace {

constexpr size_t kSub = 11;
constexpr size_t kCode = 12;
constexpr uint8_t kNoLink = 0xFF;
constexpr size_t kDigestSize = 16;

// The transfer in progress.
struct KelFileDeal {
    enum class Kind { None, Write, Read };
    Kind kind = Kind::None;
    Requester::Id owner = 0;
    uint32_t lastActive = 0;  // G_timeTicks of the owner's last accepted frame
    uint32_t file_type = 0;
    FileType::Target target;
    uint32_t total_len = 0;
    // Write: the file (for the logo the whole partition image), zero-filled.
    std::vector<uint8_t> buffer;
    uint32_t bufferStart = 0;  // where the file begins in the buffer
    // The digest of the blocks that came in order from the start, so the end
    // need not go over the whole buffer again. Any other block (out of order,
    // resent) ends it, and the end digests the buffer as it stands.
    std::unique_ptr<MD5> inOrderDigest;
    uint32_t inOrderEnd = 0;  // where the next block in order begins
    bool startedIndication = false;
    // Read: the open file, its length.
    int readFd = -1;
    uint32_t readLength = 0;
};

std::mutex transferMutex;
KelFileDeal g_kel_file_deal_para;
MD5 discardedDigest;  // of the blocks of a type kept nowhere
// The link of the transfer's owner, for a cheap look from the links' threads.
std::atomic<uint8_t> ownerLink{kNoLink};

int answer(uint8_t* body, uint8_t status, uint8_t sub) {
    body[FrameField::kPayload] = status;
    body[kSub] = sub;
    return 2;
}

int answer(uint8_t* body, uint8_t status, uint8_t sub, uint8_t code) {
    answer(body, status, sub);
    body[kCode] = code;
    return 3;
}

int refuse(uint8_t* body, uint8_t sub, Error error) {
    return answer(body, FrameField::kRefused, sub, error);
}

// Ends the transfer; nothing is written. Lock held.
void drop(KelFileDeal& t) {
    if (t.readFd >= 0) ::close(t.readFd);
    if (t.startedIndication) UpdateIndication::end();
    t = KelFileDeal();  // releases the buffer
    ownerLink = kNoLink;
}

bool fresh(const KelFileDeal& t) { return Utils::getTimeSpace(t.lastActive) < kStaleTicks; }

// Whether `me` may start a transfer: none is going on, it is mine, or its
// owner has been silent long enough to have given it up. Whatever was going
// on ends. Lock held.
bool mayStart(KelFileDeal& t, Requester::Id me) {
    if (t.kind == KelFileDeal::Kind::None) return true;
    if (t.owner != me && fresh(t)) return false;
    if (t.owner != me)
        writeLogMsg(2, QString("file transfer of type %1 silent for %2 s: taken over")
                           .arg(t.file_type)
                           .arg(Utils::getTimeSpace(t.lastActive) / 100));
    drop(t);
    return true;
}

void own(KelFileDeal& t, KelFileDeal::Kind kind, Requester::Id me) {
    t.kind = kind;
    t.owner = me;
    t.lastActive = G_timeTicks.load();
    ownerLink = Requester::linkOf(me);
    discardedDigest.reset();
    // Only TCP sees a requester leave: the silence ends the others' transfers.
    TimedDuties::armTransferWatch();
}

// The error for a block, end or read of `me`, or Ok when the transfer of
// that kind is its own. Lock held.
Error ownerCheck(KelFileDeal& t, KelFileDeal::Kind kind, Requester::Id me) {
    if (t.kind != KelFileDeal::Kind::None && t.owner != me) return fresh(t) ? Busy : NotStarted;
    if (t.kind != kind) return NotStarted;
    t.lastActive = G_timeTicks.load();
    return Ok;
}

// ---- writes ----

int startWrite(uint8_t* body, uint8_t sub, const FileType::Target& target, uint32_t total) {
    using namespace FileType;
    const Requester::Id me = Requester::current();
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (!mayStart(t, me)) return refuse(body, sub, Busy);
    // The logo goes after the header into an image of the partition's size.
    const uint32_t limit = target.type == Logo ? kLogoImage - kLogoHeader : kBufferSize;
    if (total > limit) {
        debugPrint("\n file transfer: %u bytes refused, at most %u\n", total, limit);
        return refuse(body, sub, BadLength);
    }
    // An empty application or kernel would leave a box that cannot start.
    if (total == 0 && (target.type == App || target.type == Kernel))
        return refuse(body, sub, BadLength);
    size_t size = total;
    if (target.type == Kernel) size = kKernelImage;
    if (target.type == Logo) size = kLogoImage;
    if (target.type == Boot) size = 0;
    try {
        t.buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        writeLogMsg(1, QString("file transfer: no memory for %1 bytes").arg(size));
        drop(t);
        return refuse(body, sub, BadLength);
    }
    own(t, KelFileDeal::Kind::Write, me);
    t.file_type = target.type;
    t.target = target;
    t.total_len = total;
    t.bufferStart = target.type == Logo ? kLogoHeader : 0;
    t.inOrderDigest = std::make_unique<MD5>();
    if ((target.type == App || target.type == Kernel) && g_update_flag == 0) {
        UpdateIndication::start();
        t.startedIndication = true;
    }
    if (target.type == Boot) return 0;  // accepted without an answer payload
    return answer(body, FrameField::kDone, sub, Ok);
}

int writeFileStart(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 22)) return refuse(body, WriteStart, Truncated);
    FileType::Target target;
    if (!FileType::fromWriteCode(body + 13, body[17], target))
        return refuse(body, WriteStart, UnknownType);
    return startWrite(body, WriteStart, target, u32(body + 18));
}

int writeDefinedFileStart(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 15)) return refuse(body, DefinedWriteStart, Truncated);
    const size_t n = u16(body + 13);
    if (!FrameField::holds(length, 20 + n)) return refuse(body, DefinedWriteStart, Truncated);
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(body + 15), static_cast<int>(n));
    FileType::Target target;
    if (!FileType::package(body[15 + n], name, target))
        return refuse(body, DefinedWriteStart, UnknownType);
    QString why;
    if (!rcvRecovery::nameAllowed(name, &why)) {
        writeLogMsg(2, "file transfer refused: " + why);
        return refuse(body, DefinedWriteStart, BadName);
    }
    return startWrite(body, DefinedWriteStart, target, u32(body + 16 + n));
}

int writeFileBlock(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 23)) return refuse(body, WriteBlock, Truncated);
    const uint32_t offset = u32(body + 15);
    const uint32_t n = u32(body + 19);
    if (n > length - 23) return refuse(body, WriteBlock, Truncated);
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (Error e = ownerCheck(t, KelFileDeal::Kind::Write, Requester::current()))
        return refuse(body, WriteBlock, e);
    if (t.file_type == FileType::Boot) {
        discardedDigest.update(body + 23, n);
        return answer(body, FrameField::kDone, WriteBlock);
    }
    // Past the announced length is past what the end writes: refused, so the
    // tool learns of its fault instead of a digest that cannot match.
    if (uint64_t{offset} + n > t.total_len) {
        debugPrint("\n file transfer: block at %u of %u bytes passes the %u announced\n", offset, n,
                   t.total_len);
        return refuse(body, WriteBlock, BadLength);
    }
    if (n) std::memcpy(t.buffer.data() + t.bufferStart + offset, body + 23, n);
    if (t.inOrderDigest) {
        if (offset == t.inOrderEnd) {
            t.inOrderDigest->update(body + 23, n);
            t.inOrderEnd += n;
        } else {
            t.inOrderDigest.reset();
        }
    }
    return answer(body, FrameField::kDone, WriteBlock);
}

int writeFileEnd(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 15 + kDigestSize)) return refuse(body, WriteEnd, Truncated);
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (Error e = ownerCheck(t, KelFileDeal::Kind::Write, Requester::current()))
        return refuse(body, WriteEnd, e);
    // The digest covers exactly the bytes that go to the destination.
    QByteArray digest;
    if (t.file_type == FileType::Boot) {
        digest = discardedDigest.digest();
    } else if (t.inOrderDigest && t.inOrderEnd == t.total_len) {
        digest = t.inOrderDigest->digest();
    } else {
        MD5 md5;
        md5.update(t.buffer.data() + t.bufferStart, t.total_len);
        digest = md5.digest();
    }
    const QByteArray expected(reinterpret_cast<const char*>(body + 15), kDigestSize);
    if (digest != expected) {
        debugPrint("\n md5 error: received %s, computed %s\n", expected.toHex().constData(),
                   digest.toHex().constData());
        writeLogMsg(
            2, QString("file transfer to %1: digest mismatch, nothing written").arg(t.target.path));
        drop(t);
        return answer(body, FrameField::kDone, WriteEnd, DigestMismatch);
    }
    debugPrint("\n md5 OK!!! ");
    QString why;
    const bool stored = FileDestination::store(t.target, t.buffer, t.total_len, &why);
    if (!stored)
        writeLogMsg(1, "file transfer: " + why);
    else
        writeLogMsg(3,
                    QString("file transfer: %1 bytes to %2").arg(t.total_len).arg(t.target.path));
    if (stored) t.startedIndication = false;  // the update goes on: activation, restart
    drop(t);
    return stored ? answer(body, FrameField::kDone, WriteEnd, Ok)
                  : refuse(body, WriteEnd, WriteFailed);
}

// ---- reads ----

// Opens a file of the data folder for reading: a regular file, never
// through a link leading out, and never a FIFO or device that would block.
int openForRead(const FileType::Target& target, uint32_t& size) {
    QString why;
    int fd;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        if (target.isPackage()) {
            const QString path = rcvRecovery::packagePath(target.folder, target.name, &why);
            fd = path.isEmpty() ? -1 : rcvRecovery::openPackage(path, &why);
        } else {
            fd = Paths::openInside(Paths::map(target.path), O_RDONLY | O_NONBLOCK, &why);
            if (fd < 0 && errno != ENOENT) writeLogMsg(2, "file transfer: " + why);
        }
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFll) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint32_t>(st.st_size);
    return fd;
}

int startRead(uint8_t* body, const FileType::Target* target) {
    const Requester::Id me = Requester::current();
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (!mayStart(t, me)) return refuse(body, ReadStart, Busy);
    answer(body, FrameField::kDone, ReadStart, 0);
    put32(body + 13, 0);
    uint32_t size = 0;
    const int fd = target ? openForRead(*target, size) : -1;
    if (fd < 0) return 7;
    own(t, KelFileDeal::Kind::Read, me);
    t.file_type = target->type;
    t.target = *target;
    t.readFd = fd;
    t.readLength = size;
    body[kCode] = 1;
    put32(body + 13, size);
    return 7;
}

int readFileStart(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 17)) return refuse(body, ReadStart, Truncated);
    FileType::Target target;
    const bool known = FileType::fromReadCode(body + 13, target);
    return startRead(body, known ? &target : nullptr);
}

int readDefinedFileStart(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 15)) return refuse(body, ReadStart, Truncated);
    const size_t n = u16(body + 13);
    if (!FrameField::holds(length, 16 + n)) return refuse(body, ReadStart, Truncated);
    const uint8_t type = body[15 + n];
    const QByteArray name(reinterpret_cast<const char*>(body + 15), static_cast<int>(n));
    FileType::Target target;
    bool known;
    if (type == FileType::Recovery || type == FileType::Mapping) {
        known = FileType::package(type, QString::fromUtf8(name), target);
    } else {
        // The fixed files go by their code: "ALIS" with 5, "OSDS" with 8, "MO" + digits with 7.
        known =
            n == 4 &&
            FileType::fromReadCode(reinterpret_cast<const uint8_t*>(name.constData()), target) &&
            target.type == type;
    }
    return startRead(body, known ? &target : nullptr);
}

int readFileBlock(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 23)) return refuse(body, ReadBlock, Truncated);
    const uint32_t offset = u32(body + 15);
    const uint32_t n = u32(body + 19);
    // The data must fit one answer frame.
    if (n > message_deal::kMaxAnswer - 2) return refuse(body, ReadBlock, BadLength);
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (Error e = ownerCheck(t, KelFileDeal::Kind::Read, Requester::current()))
        return refuse(body, ReadBlock, e);
    size_t got = 0;
    if (offset < t.readLength) {
        QMutexLocker fileLock(&Utils::_file_deal_mutex);
        const ssize_t r = ::pread(t.readFd, body + 12, n, offset);
        got = r > 0 ? static_cast<size_t>(r) : 0;
    }
    answer(body, FrameField::kDone, ReadBlock);
    return static_cast<int>(2 + got);
}

int readFileEnd(uint8_t* body, size_t) {
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (Error e = ownerCheck(t, KelFileDeal::Kind::Read, Requester::current()))
        return refuse(body, ReadEnd, e);
    // The digest of the file as it was opened, whatever order its blocks were read in.
    MD5 md5;
    std::vector<uint8_t> piece(0x10000);
    bool ok = true;
    {
        QMutexLocker fileLock(&Utils::_file_deal_mutex);
        for (uint32_t at = 0; ok && at < t.readLength;) {
            const ssize_t r = ::pread(t.readFd, piece.data(), piece.size(), at);
            ok = r > 0;
            if (ok) {
                md5.update(piece.data(), static_cast<size_t>(r));
                at += static_cast<uint32_t>(r);
            }
        }
    }
    drop(t);
    if (!ok) return refuse(body, ReadEnd, WriteFailed);
    answer(body, FrameField::kDone, ReadEnd);
    const QByteArray digest = md5.digest();
    std::memcpy(body + 12, digest.constData(), kDigestSize);
    return 2 + static_cast<int>(kDigestSize);
}

// ---- the package store ----

int deletePackages(uint8_t* body, size_t) {
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        rcvRecovery::deleteAll();
    }
    // The advanced menu no longer offers the recovery.
    KelRamPara::pInstance()->test_signal(99);
    return answer(body, FrameField::kDone, DeletePackages);
}

}  // namespace

int FileTransfer::command(uint8_t* body, size_t length) {
    if (!FrameField::holds(length, 11)) return FrameField::status(body, FrameField::kRefused);
    const uint8_t sub = body[10];
    switch (sub) {
        case WriteStart:
            return writeFileStart(body, length);
        case WriteBlock:
            return writeFileBlock(body, length);
        case WriteEnd:
            return writeFileEnd(body, length);
        case ReadStart:
            return readFileStart(body, length);
        case ReadBlock:
            return readFileBlock(body, length);
        case ReadEnd:
            return readFileEnd(body, length);
        case DefinedWriteStart:
            return writeDefinedFileStart(body, length);
        case DefinedReadStart:
            return readDefinedFileStart(body, length);
        case ReadDirPara:
            return answer(body, FrameField::kDone, 6);
        case DeletePackages:
            return deletePackages(body, length);
        default:
            return answer(body, FrameField::kRefused, sub);
    }
}

void FileTransfer::abandonIfGone(uint8_t link, const std::function<bool(uint64_t)>& present) {
    if (ownerLink.load() != link) return;
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (t.kind == KelFileDeal::Kind::None || Requester::linkOf(t.owner) != link) return;
    if (present(Requester::peerOf(t.owner))) return;
    writeLogMsg(
        2, QString("file transfer of %1: the requester left, nothing written").arg(t.target.path));
    drop(t);
}

uint32_t FileTransfer::expireIfSilent() {
    std::lock_guard<std::mutex> lock(transferMutex);
    KelFileDeal& t = g_kel_file_deal_para;
    if (t.kind == KelFileDeal::Kind::None) return 0;
    const uint32_t silent = Utils::getTimeSpace(t.lastActive);
    if (silent < kStaleTicks) return kStaleTicks - silent;
    writeLogMsg(2, QString("file transfer of %1 silent for %2 s: ended, nothing written")
                       .arg(t.target.path)
                       .arg(silent / 100));
    drop(t);
    return 0;
}

bool FileTransfer::active() {
    std::lock_guard<std::mutex> lock(transferMutex);
    return g_kel_file_deal_para.kind != KelFileDeal::Kind::None;
}

void FileTransfer::reset() {
    std::lock_guard<std::mutex> lock(transferMutex);
    drop(g_kel_file_deal_para);
}
