#include "core/kelrampara.h"

#include <unistd.h>

#include <QFile>
#include <cstring>

#include "core/atomic_file.h"
#include "core/config_engine.h"
#include "core/factory_table.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/scaler_request.h"
#include "core/utils.h"

KelRamPara* KelRamPara::p_kelrampara_config = nullptr;

namespace {

uint16_t readWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void writeWord(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

constexpr uint16_t kCropInUse = 0x8000;
constexpr int kSources = 6;
constexpr int kCropsPerSource = 40;

bool validSource(int source) { return source >= 0 && source < kSources; }

bool cropBit(int source, int cropNumber) {
    int bit = source * kCropsPerSource + cropNumber - 1;
    return (g_cut_source_state[bit / 8] >> (bit % 8)) & 1;
}

}  // namespace

KelRamPara* KelRamPara::pInstance() {
    if (!p_kelrampara_config) {
        p_kelrampara_config = new KelRamPara();
        p_kelrampara_config->load();
    }
    return p_kelrampara_config;
}

KelRamPara::KelRamPara() {
    pthread_mutex_init(&mutex, nullptr);
    std::memset(ram_para, 0, sizeof ram_para);
    std::memset(ram_para_shadow, 0, sizeof ram_para_shadow);
    std::memset(ram_user_mode, 0, sizeof ram_user_mode);
    std::memset(local_reg, 0, sizeof local_reg);
}

uint16_t KelRamPara::word(int offset) const { return readWord(ram_para + offset); }
void KelRamPara::setWord(int offset, uint16_t value) { writeWord(ram_para + offset, value); }
uint16_t KelRamPara::shadowWord(int offset) const { return readWord(ram_para_shadow + offset); }

void KelRamPara::load() {
    std::memset(ram_para, 0, sizeof ram_para);
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QByteArray content;
        if (AtomicFile::read(Paths::map(ConfigEngine::kParamFilePath), content, ParamFile::kSize)) {
            if (content.size() >= ParamFile::kMinValidSize) {
                std::memcpy(ram_para + ParamFile::kPersistStart, content.constData() + 2,
                            ParamFile::kPersistLength);
            } else {
                // A short file is a torn write: keep zeros rather than half an image.
                writeLogMsg(
                    1,
                    QString("parameter file too short (%1 bytes), not loaded").arg(content.size()));
            }
        }
    }
    g_language = ram_para[kLanguage];
    setWord(kToggle60, 0);
    ram_para[869] = 0;
    std::memset(ram_para + 864, 0, 4);
    setWord(kCanvas, 0);
    for (int i = 0; i < 16; ++i) {
        ram_para[2816 + 4 * i] = 60;
        ram_para[2818 + 4 * i] = 60;
    }
    KelCropSourceInit();
    std::memcpy(ram_para_shadow, ram_para, sizeof ram_para);
    for (int i = 0; i < kModeCount; ++i) {
        readModeFile(i);
        ::usleep(100);
    }
    initDescriptorBlock();
}

void KelRamPara::initDescriptorBlock() {
    std::memset(local_reg + kDescriptorFirstReg, 0, 60 - kDescriptorFirstReg);
    local_reg[37] = 0x80;
    writeWord(local_reg + 38, 0x071F);
    local_reg[53] = 0xC3;
    writeWord(local_reg + 54, 0xFF10);
    uint32_t v = 0xC0FFFFFF;
    std::memcpy(local_reg + 56, &v, 4);
    std::memset(local_reg + 60, 0xFF, kLocalRegCount - 60);
}

uint8_t KelRamPara::KelRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address) {
    if (static_cast<uint64_t>(address) + length > kImageSize) return 1;
    if (length) std::memcpy(ram_para + address, data, length);
    return 0;
}

uint8_t KelRamPara::KelModeUserRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address) {
    uint32_t mode = (address >> 12) & 0xFF;
    uint32_t offset = address & 0xFFF;
    if (mode < 1 || mode > 16) return 1;
    // A write may not run past the record's stored bytes into the next mode.
    if (offset + static_cast<uint64_t>(length) > kModeFileSize) return 1;
    debugPrint("\n write ram_user_mode = %#x \n", mode);
    if (length) std::memcpy(ram_user_mode[mode - 1] + offset, data, length);
    return 0;
}

int KelRamPara::test_signal(int code) {
    QMutexLocker lock(&Utils::_test_signal_mutex);
    emit sig_update_para(code);
    return 1;
}

void KelRamPara::ram_para_reset() {
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        const auto& table = ConfigEngine::default_para_ramlist;
        QByteArray bytes(reinterpret_cast<const char*>(table.data()),
                         static_cast<int>(table.size()));
        if (!AtomicFile::write(Paths::map(ConfigEngine::kParamFilePath), bytes))
            writeLogMsg(1, "factory reset: cannot write the parameter file");
        Utils::system_mutex("sync");
        ::usleep(100000);
        std::memcpy(ram_para + ParamFile::kPersistStart, table.data() + 2,
                    ParamFile::kPersistLength);
    }
    std::memcpy(ram_para_shadow, ram_para, sizeof ram_para);
}

int KelRamPara::KelGetCurrentModeIndex() const {
    return ram_para[kCurrentMode] < 17 ? ram_para[kCurrentMode] : 0;
}

int KelRamPara::KelUserModeSaved(int index) const {
    if (index < 0 || index >= kModeCount) return 0;
    return ram_user_mode[index][0] == 0xAA && ram_user_mode[index][1] == 0xAA;
}

int KelRamPara::KelUserModeIndex(int start, int direction) const {
    constexpr int kNone = 256;
    if (start < 0) return kNone;
    if (direction == 2) {
        if (start > 16) return kNone;
        if (start < 16 && KelUserModeSaved(start)) return start;
        for (int i = start + 1; i < kModeCount; ++i)
            if (KelUserModeSaved(i)) return i;
        for (int i = 0; i <= start && i < kModeCount; ++i)
            if (KelUserModeSaved(i)) return i;
        return kNone;
    }
    if (start >= kModeCount) return kNone;
    if (direction == 1) {
        for (int i = start + 1; i < kModeCount; ++i)
            if (KelUserModeSaved(i)) return i;
        for (int i = 0; i <= start; ++i)
            if (KelUserModeSaved(i)) return i;
        return kNone;
    }
    if (direction == 0) {
        for (int i = start - 1; i >= 0; --i)
            if (KelUserModeSaved(i)) return i;
        for (int i = kModeCount - 1; i >= start; --i)
            if (KelUserModeSaved(i)) return i;
        return kNone;
    }
    return kNone;
}

int KelRamPara::KelLanguageChanged() {
    if (word(kLanguage) == shadowWord(kLanguage)) return 0;
    g_language = ram_para[kLanguage];
    return 1;
}

void KelRamPara::KelSetEDIDPara(int port, uint16_t width, uint16_t height, uint16_t refresh) {
    if (port < 0 || port >= 6) return;
    int at = kEdidTimings + 6 * port;
    setWord(at, width);
    setWord(at + 2, height);
    setWord(at + 4, refresh);
    ScalerRequest::raise(1);
}

void KelRamPara::KelCropSourceInit() {
    std::memset(g_cut_source_state, 0, sizeof g_cut_source_state);
    for (int i = 0; i < kCropEntries; ++i) {
        uint16_t w0 = word(kCropTable + 10 * i);
        if (!(w0 & kCropInUse)) continue;
        int source = w0 & 0xFF;
        int crop = ((w0 >> 8) & 0x7F) + 1;
        if (!validSource(source) || crop > kCropsPerSource) continue;
        int bit = source * kCropsPerSource + crop - 1;
        g_cut_source_state[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    }
}

int KelRamPara::KelGetCropID(int source, int n) const {
    if (!validSource(source) || n < 1) return 0;
    int seen = 0;
    for (int crop = 1; crop <= kCropsPerSource; ++crop)
        if (cropBit(source, crop) && ++seen == n) return crop;
    return 0;
}

int KelRamPara::KelAddCropID(int source) const {
    if (!validSource(source)) return 0;
    for (int crop = 1; crop <= kCropsPerSource; ++crop)
        if (!cropBit(source, crop)) return crop;
    return 0;
}

int KelRamPara::findCropEntry(int source, int cropNumber) const {
    if (cropNumber < 1) return kCropEntries;
    for (int i = 0; i < kCropEntries; ++i) {
        uint16_t w0 = word(kCropTable + 10 * i);
        if ((w0 & kCropInUse) && (w0 & 0xFF) == source && ((w0 >> 8) & 0x7F) + 1 == cropNumber)
            return i;
    }
    return kCropEntries;
}

void KelRamPara::KelAddNewCrop(int source, const CROP_PARA& crop) {
    int id = KelAddCropID(source);
    if (id == 0) return;  // all forty crop numbers of this source are taken
    for (int i = 0; i < kCropEntries; ++i) {
        int at = kCropTable + 10 * i;
        if (word(at) & kCropInUse) continue;
        setWord(at, static_cast<uint16_t>(kCropInUse | ((id - 1) << 8) | source));
        for (int k = 1; k < 5; ++k) setWord(at + 2 * k, static_cast<uint16_t>(crop.para[k]));
        ScalerRequest::raise(1);
        return;
    }
}

void KelRamPara::KelDeleteCrop(int source, int n) {
    int i = findCropEntry(source, KelGetCropID(source, n));
    if (i == kCropEntries) return;
    setWord(kCropTable + 10 * i, 0);
    ScalerRequest::raise(1);
}

void KelRamPara::KelGetCropPara(int source, int n, CROP_PARA& crop, int& index) const {
    index = findCropEntry(source, KelGetCropID(source, n));
    if (index == kCropEntries) return;
    for (int k = 0; k < 5; ++k) crop.para[k] = word(kCropTable + 10 * index + 2 * k);
}

void KelRamPara::KelSetCropPara(int source, int n, const CROP_PARA& crop) {
    int i = findCropEntry(source, KelGetCropID(source, n));
    if (i == kCropEntries) return;
    for (int k = 1; k < 5; ++k)
        setWord(kCropTable + 10 * i + 2 * k, static_cast<uint16_t>(crop.para[k]));
    ScalerRequest::raise(1);
}

int KelRamPara::KelGetSourceNum(int source, int count) const {
    int n = 0;
    for (int i = 0; i < count && i < kCropEntries; ++i) {
        uint16_t w0 = word(kCropTable + 10 * i);
        if ((w0 & kCropInUse) && (w0 & 0xFF) == source) ++n;
    }
    return n;
}

int KelRamPara::KelGetImageSource(const uint8_t* base, int window, int& isCrop, int& cropIndex,
                                  int fromMode) {
    if (window < 0 || window >= kWindowCount) return 0;
    int shift = fromMode ? kModePartStart : 0;
    uint16_t src = readWord(base + windowOffset(window) + 8 - shift);
    if (!(src & kCropInUse)) {
        isCrop = 0;
        return src & 0xFF;
    }
    isCrop = 1;
    cropIndex = src & 0xFF;
    if (cropIndex >= kCropEntries) return 0;
    return readWord(base + kCropTable + 10 * cropIndex - shift) & 0xFF;
}

void KelRamPara::KelSetImageSource(int n, int source, int window) {
    if (window < 0 || window >= kWindowCount) return;
    uint16_t value = 0;
    if (n == 0) {
        value = static_cast<uint16_t>(source);
    } else {
        int i = findCropEntry(source, KelGetCropID(source, n));
        if (i != kCropEntries) value = static_cast<uint16_t>(kCropInUse | i);
    }
    setWord(windowOffset(window) + 8, value);
    if (word(kCurrentMode) == shadowWord(kCurrentMode)) setWord(kCurrentMode, 0);
    ScalerRequest::raise(1);
}

QString KelRamPara::modeFilePath(int index) {
    return Paths::map(QString("/data/modes/custom_mode%1").arg(index + 1));
}

QString KelRamPara::modeMenuPath(int index) {
    return Paths::map(QString("/data/modes/MO%1.json").arg(index + 1, 2, 16, QChar('0')));
}

int KelRamPara::readModeFile(int index) {
    QByteArray content;
    bool opened;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        opened = AtomicFile::read(modeFilePath(index), content, kModeFileSize + 1);
    }
    uint8_t* record = ram_user_mode[index];
    if (!opened) {
        record[0] = record[1] = 0xFF;
        return 0;
    }
    if (content.size() != kModeFileSize) {
        writeLogMsg(2, QString("user mode file %1 has %2 bytes, treated as empty")
                           .arg(index + 1)
                           .arg(content.size()));
        std::memset(record, 0, kModeRecordSize);
        record[0] = record[1] = 0xFF;
        return 0;
    }
    std::memcpy(record, content.constData(), kModeFileSize);
    Utils::system_mutex("sync");
    ::usleep(100);
    return 1;
}

void KelRamPara::deleteModeFile(int index) {
    uint8_t* record = ram_user_mode[index];
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QFile::remove(modeFilePath(index));
    }
    ::usleep(100);
    int menuWord = kCustomMenu - kModePartStart + 2;
    if (readWord(record + menuWord) == 1) {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QFile::remove(modeMenuPath(index));
        writeWord(record + menuWord, 0);
    }
    ::usleep(100);
    Utils::system_mutex("sync");
    ::usleep(100);
    record[0] = record[1] = 0xFF;
}

bool KelRamPara::writeModeFile(int index, bool withMenu) {
    uint8_t* record = ram_user_mode[index];
    bool ok;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        std::memcpy(record + 2, ram_para + kModePartStart, kModePartLength);
        record[0] = record[1] = 0xAA;
        ok = AtomicFile::write(modeFilePath(index),
                               QByteArray(reinterpret_cast<const char*>(record), kModeFileSize));
    }
    if (!ok) writeLogMsg(1, QString("cannot write user mode file %1").arg(index + 1));
    if (ok && withMenu && word(kCustomMenu) == 1) {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QByteArray menu;
        if (!AtomicFile::read(Paths::map("/data/configs/omenu.json"), menu, 1 << 20) ||
            !AtomicFile::write(modeMenuPath(index), menu))
            writeLogMsg(1, QString("cannot store the menu of user mode %1").arg(index + 1));
    }
    return ok;
}

bool KelRamPara::persistIfChanged() {
    if (std::memcmp(ram_para, ram_para_shadow, kImageSize) == 0) return true;
    debugPrint("\n ram_para diffrent !");
    // Snapshot first: other threads may go on writing while the file is written.
    uint8_t snapshot[kImageSize];
    std::memcpy(snapshot, ram_para, kImageSize);
    bool written = false;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QString path = Paths::map(ConfigEngine::kParamFilePath);
        QByteArray content;
        if (AtomicFile::read(path, content, ParamFile::kSize)) {
            // Keep the factory tail of a short file so the result is a whole file again.
            const auto& table = ConfigEngine::default_para_ramlist;
            for (int i = content.size(); i < ParamFile::kSize; ++i)
                content.append(static_cast<char>(table[i]));
            content[0] = content[1] = static_cast<char>(0xAA);
            std::memcpy(content.data() + 2, snapshot + ParamFile::kPersistStart,
                        ParamFile::kPersistLength);
            written = AtomicFile::write(path, content);
            if (!written) writeLogMsg(1, "cannot write the parameter file " + path);
        }
    }
    if (!written) return false;
    Utils::system_mutex("sync");
    std::memcpy(ram_para_shadow, snapshot, kImageSize);
    return true;
}
