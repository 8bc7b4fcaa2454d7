/*
 * Writes a file that arrived whole to the place its type gives. Plain files go through AtomicFile
 * under Utils::_file_deal_mutex, and the application also gets a read-back check. The kernel and
 * the logo are erased and then written onto their flash partition from offset 0, and packages go
 * through rcvRecovery. store is the only entry; each helper turns a failure into false and sets
 * the reason when `why` is not null. After alias files and packages are written, signals 103 and
 * 99 are raised on KelRamPara.
 */
#include "protocol/file_destination.h"

#include <QByteArray>
#include <QMutexLocker>

#include "core/atomic_file.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "core/utils.h"
#include "ledout/rcv_recovery.h"

namespace {

// Wraps the first `length` bytes of the buffer without copying them, so the result holds only
// while `image` is alive and unchanged; store uses it only within the call.
QByteArray view(const std::vector<uint8_t>& image, uint32_t length) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(image.data()),
                                   static_cast<int>(length));
}

bool fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* why) {
    QMutexLocker lock(&Utils::_file_deal_mutex);
    if (!AtomicFile::write(Paths::map(path), bytes)) return fail(why, "cannot write " + path);
    return true;
}

// The application is read back before register 14 may put it in place.
bool writeApp(const QString& path, const QByteArray& bytes, QString* why) {
    if (!writeFile(path, bytes, why)) {
        debugPrint("\n\n  error!!!! file_tarvo N= NULL \n ");
        return false;
    }
    QMutexLocker lock(&Utils::_file_deal_mutex);
    QByteArray back;
    // Reading up to one byte more than was written lets a longer file on disk show as a mismatch
    // instead of as a matching prefix.
    if (AtomicFile::read(Paths::map(path), back, bytes.size() + qint64{1}) && back == bytes)
        return true;
    debugPrint("\n read app found comare 01!!!!!! ");
    // A file that does not read back as written is removed, so no partial application is left to
    // be put in place.
    AtomicFile::remove(Paths::map(path));
    return fail(why, path + " does not read back as written");
}

bool writePartition(const QString& device, const std::vector<uint8_t>& image, uint32_t length,
                    QString* why) {
    // Both steps cover the same `length` bytes from offset 0, so the erase comes first; any
    // nonzero result from either step fails the store.
    if (Utils::non_region_erase(device, 0, length, 0) != 0)
        return fail(why, "cannot erase " + device);
    if (Utils::non_region_write(device, image.data(), length, 0) != 0)
        return fail(why, "cannot write " + device);
    return true;
}

}  // namespace

bool FileDestination::store(const FileType::Target& target, std::vector<uint8_t>& image,
                            uint32_t length, QString* why) {
    using namespace FileType;
    switch (target.type) {
        case App:
            return writeApp(target.path, view(image, length), why);
        case Kernel:
            // The whole kernel image size is written, not the file length; the buffer past the
            // file stays zero-filled as startWrite allocated it.
            return writePartition(target.path, image, kKernelImage, why);
        case Logo:
            // The header goes into the bytes before the picture, which starts at kLogoHeader;
            // `length` counts the picture alone.
            fillLogoHeader(image.data(), length);
            return writePartition(target.path, image, kLogoImage, why);
        case Alias:
            if (!writeFile(target.path, view(image, length), why)) return false;
            KelRamPara::pInstance()->test_signal(103);
            return true;
        case Mode:
        case Menu:
            return writeFile(target.path, view(image, length), why);
        case Recovery:
        case Mapping: {
            QMutexLocker lock(&Utils::_file_deal_mutex);
            if (!rcvRecovery::storePackage(target.folder, target.name, view(image, length), why))
                return false;
            lock.unlock();
            // The advanced menu offers the recovery once a package is there.
            KelRamPara::pInstance()->test_signal(99);
            return true;
        }
        case Boot:
            // Nothing is written, and the store counts as done.
            return true;
        default:
            return fail(why, "no destination for file type " + QString::number(target.type));
    }
}
