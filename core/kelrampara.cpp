/*
 * Keeps the device's parameter image in memory, together with two reference copies, the user-mode
 * records, the local registers and the crop bitmap, all behind one recursive mutex. pInstance
 * creates the singleton and loads it: the parameter file fills the persistent part, start-time
 * fields are cleared, the mode files are read and the descriptor registers are set. Callers change
 * image_ through set, byte writes or edit. persistIfChanged writes the file when image_ differs
 * from persisted_, and applied_ holds what markApplied was last given. In these methods the file
 * mutex and mutex_ are taken one after the other, never nested.
 */
#include "core/kelrampara.h"

#include <unistd.h>

#include <algorithm>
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

namespace M = ImageMap;
using Lock = std::lock_guard<std::recursive_mutex>;

// Little-endian 16-bit read: bytes 0x34 0x12 give 0x1234.
uint16_t readWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr int kSources = 6;
// Six sources with forty crop numbers each need 240 bits, which is exactly the 30 bytes of
// g_cut_source_state.
constexpr int kCropsPerSource = 40;
// The custom-menu word inside a mode record (marker bytes first).
constexpr int kRecordMenuWord = M::kOsdEnable.offset - M::kModePartStart + 2;

bool validSource(int source) { return source >= 0 && source < kSources; }

// The bit index is source*40 + crop - 1. For example, source 2 with crop 3 is bit 82, which is
// byte 10, bit 2. The caller must keep source within 0-5 and crop within 1-40.
bool cropBit(int source, int cropNumber) {
    int bit = source * kCropsPerSource + cropNumber - 1;
    return (g_cut_source_state[bit / 8] >> (bit % 8)) & 1;
}

// A record counts as stored only when it starts with the 0xAA 0xAA marker; unread or deleted modes
// carry 0xFF there.
bool stored(const KelRamPara::ModeRecord& r) { return r[0] == 0xAA && r[1] == 0xAA; }

}  // namespace

// The first call creates the object and loads every file before returning; later calls return the
// same object.
KelRamPara* KelRamPara::pInstance() {
    if (!p_kelrampara_config) {
        p_kelrampara_config = new KelRamPara();
        p_kelrampara_config->load();
    }
    return p_kelrampara_config;
}

// Mode records and local registers start zeroed, so no mode counts as stored before load runs.
KelRamPara::KelRamPara() {
    for (auto& m : modes_) m.fill(0);
    std::memset(local_reg_, 0, sizeof local_reg_);
}

// --- live image ---

uint32_t KelRamPara::get(Field f) const {
    Lock lock(mutex_);
    return image_.get(f);
}

void KelRamPara::set(Field f, uint32_t value) {
    Lock lock(mutex_);
    image_.set(f, value);
}

ParamImage KelRamPara::snapshot() const {
    Lock lock(mutex_);
    return image_;
}

// Copies protocol bytes into image_ at the given image address. It returns 1 and writes nothing
// when address+length would pass kImageSize, and 0 otherwise. The sum is taken in 64 bits so it
// cannot wrap: address 0xFFFFFFFF with length 2 sums to 0x100000001, not 1.
uint8_t KelRamPara::KelRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address) {
    if (static_cast<uint64_t>(address) + length > kImageSize) return 1;
    Lock lock(mutex_);
    if (length) std::memcpy(image_.data() + address, data, length);
    return 0;
}

// Uses the same bounds rule as KelRamParaDeal; false means nothing was copied into out.
bool KelRamPara::readBytes(uint32_t address, uint32_t length, uint8_t* out) const {
    if (static_cast<uint64_t>(address) + length > kImageSize) return false;
    Lock lock(mutex_);
    if (length) std::memcpy(out, image_.data() + address, length);
    return true;
}

// --- reference copies ---

ParamImage KelRamPara::persisted() const {
    Lock lock(mutex_);
    return persisted_;
}

uint32_t KelRamPara::persistedValue(Field f) const {
    Lock lock(mutex_);
    return persisted_.get(f);
}

ParamImage KelRamPara::applied() const {
    Lock lock(mutex_);
    return applied_;
}

uint32_t KelRamPara::appliedValue(Field f) const {
    Lock lock(mutex_);
    return applied_.get(f);
}

// In this file applied_ changes only here and in load.
void KelRamPara::markApplied(const ParamImage& image) {
    Lock lock(mutex_);
    applied_ = image;
}

// --- start-up ---

void KelRamPara::load() {
    ParamImage loaded;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QByteArray content;
        if (AtomicFile::read(Paths::map(ConfigEngine::kParamFilePath), content, ParamFile::kSize)) {
            if (content.size() >= ParamFile::kMinValidSize) {
                // File bytes 2 to 3329, after the marker, become image offsets 768 to 4095. If the
                // file cannot be read, loaded is left untouched.
                std::memcpy(loaded.data() + ParamFile::kPersistStart, content.constData() + 2,
                            ParamFile::kPersistLength);
            } else {
                // A short file is a torn write: keep zeros rather than half an image.
                writeLogMsg(
                    1,
                    QString("parameter file too short (%1 bytes), not loaded").arg(content.size()));
            }
        }
    }
    // The language is taken before the clearing below, which leaves kLanguage alone.
    g_language = static_cast<uint8_t>(loaded.get(M::kLanguage));
    loaded.set(M::kScreenState, 0);
    loaded.set(M::kModeSaveRequestHigh, 0);
    // kRunStateWord spans offsets 864 to 867, so kCurrentMode is cleared as well, and modeAsSet_
    // therefore always starts at 0.
    loaded.set(M::kRunStateWord, 0);
    loaded.set(M::kSpliceMode, 0);
    for (int i = 0; i < M::kFadePairs; ++i) {
        // Only the low byte of each fade time is reset to 60: a stored 0x0150 becomes 0x013C.
        loaded.set({M::fade(i).in.offset, 1}, 60);
        loaded.set({M::fade(i).out.offset, 1}, 60);
    }
    {
        Lock lock(mutex_);
        // All three copies start equal, so persistIfChanged writes nothing until image_ changes.
        image_ = persisted_ = applied_ = loaded;
        modeAsSet_ = loaded.get(M::kCurrentMode);
    }
    // The crop bitmap is rebuilt from the loaded crop table before any crop lookup can use it.
    KelCropSourceInit();
    for (int i = 0; i < kModeCount; ++i) {
        readModeFile(i);
        ::usleep(100);
    }
    initDescriptorBlock();
}

// Zeroes registers kDescriptorFirstReg to 59, stores a few fixed bytes among them, and fills every
// register from 60 on with 0xFF.
void KelRamPara::initDescriptorBlock() {
    Lock lock(mutex_);
    std::memset(local_reg_ + kDescriptorFirstReg, 0, 60 - kDescriptorFirstReg);
    local_reg_[37] = 0x80;
    local_reg_[38] = 0x1F;  // 0x071F, little-endian
    local_reg_[39] = 0x07;
    local_reg_[53] = 0xC3;
    local_reg_[54] = 0x10;  // 0xFF10
    local_reg_[55] = 0xFF;
    const uint8_t descriptor56[4] = {0xFF, 0xFF, 0xFF, 0xC0};  // 0xC0FFFFFF
    std::memcpy(local_reg_ + 56, descriptor56, 4);
    std::memset(local_reg_ + 60, 0xFF, kLocalRegCount - 60);
}

// --- user modes ---

uint8_t KelRamPara::KelModeUserRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address) {
    // Bits 12-19 of the address hold the mode number and bits 0-11 the byte offset: 0x3010 is mode
    // 3, offset 0x10, stored in modes_[2].
    uint32_t mode = (address >> 12) & 0xFF;
    uint32_t offset = address & 0xFFF;
    if (mode < 1 || mode > 16) return 1;
    // A write may not run past the record's stored bytes into the next mode.
    if (offset + static_cast<uint64_t>(length) > kModeFileSize) return 1;
    debugPrint("\n write ram_user_mode = %#x \n", mode);
    Lock lock(mutex_);
    if (length) std::memcpy(modes_[mode - 1].data() + offset, data, length);
    return 0;
}

bool KelRamPara::readModeBytes(uint32_t address, uint32_t length, uint8_t* out) const {
    uint32_t mode = (address >> 12) & 0xFF;
    uint32_t offset = address & 0xFFF;
    // Reads are bounded by kModeRecordSize, while writes are bounded by kModeFileSize.
    if (mode < 1 || mode > 16 || offset + static_cast<uint64_t>(length) > kModeRecordSize)
        return false;
    Lock lock(mutex_);
    if (length) std::memcpy(out, modes_[mode - 1].data() + offset, length);
    return true;
}

KelRamPara::ModeRecord KelRamPara::modeRecord(int index) const {
    Lock lock(mutex_);
    // An out-of-range index yields an all-zero record, which stored() reports as not stored.
    if (index < 0 || index >= kModeCount) return {};
    return modes_[index];
}

// Copies the record's bytes after the two-byte marker over image_'s mode part. An unstored or
// out-of-range mode is refused, and image_ is left untouched.
bool KelRamPara::loadModeIntoImage(int index) {
    Lock lock(mutex_);
    if (index < 0 || index >= kModeCount || !stored(modes_[index])) return false;
    std::memcpy(image_.data() + kModePartStart, modes_[index].data() + 2, kModePartLength);
    return true;
}

// Mode numbers are one-based, so index 0 becomes current mode 1. The outer lock makes loading and
// setting the number one step for other threads, and the recursive mutex lets the inner calls lock
// again.
bool KelRamPara::takeMode(int index) {
    Lock lock(mutex_);
    if (!loadModeIntoImage(index)) return false;
    setCurrentMode(static_cast<uint32_t>(index + 1));
    return true;
}

void KelRamPara::setCurrentMode(uint32_t mode) {
    Lock lock(mutex_);
    image_.set(M::kCurrentMode, mode);
    // modeAsSet_ keeps the last value set here, so it can differ from kCurrentMode after byte
    // writes through KelRamParaDeal.
    modeAsSet_ = mode;
}

uint32_t KelRamPara::currentModeAsSet() const {
    Lock lock(mutex_);
    return modeAsSet_;
}

// --- local registers ---

uint8_t KelRamPara::localReg(int reg) const {
    if (reg < 0 || reg >= kLocalRegCount) return 0;
    Lock lock(mutex_);
    return local_reg_[reg];
}

void KelRamPara::setLocalReg(int reg, uint8_t value) {
    if (reg < 0 || reg >= kLocalRegCount) return;
    Lock lock(mutex_);
    local_reg_[reg] = value;
}

// Only the bits set in mask take value's bits: register 0xF0 with mask 0x0F and value 0x35 becomes
// 0xF5. It returns the new value, or 0 for an out-of-range register.
uint8_t KelRamPara::mergeLocalReg(int reg, uint8_t mask, uint8_t value) {
    if (reg < 0 || reg >= kLocalRegCount) return 0;
    Lock lock(mutex_);
    local_reg_[reg] = static_cast<uint8_t>((value & mask) | (local_reg_[reg] & ~mask));
    return local_reg_[reg];
}

int KelRamPara::test_signal(int code) {
    QMutexLocker lock(&Utils::_test_signal_mutex);
    // The signal is emitted under _test_signal_mutex; the method always returns 1.
    emit sig_update_para(code);
    return 1;
}

// Writes default_para_ramlist whole as the parameter file, then copies its bytes 2 to 3329 into
// image_'s persistent part and makes persisted_ match. persistIfChanged then sees no change. A
// failed write is only logged, and memory is reset anyway; applied_ stays as it was.
void KelRamPara::ram_para_reset() {
    const auto& table = ConfigEngine::default_para_ramlist;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QByteArray bytes(reinterpret_cast<const char*>(table.data()),
                         static_cast<int>(table.size()));
        if (!AtomicFile::write(Paths::map(ConfigEngine::kParamFilePath), bytes))
            writeLogMsg(1, "factory reset: cannot write the parameter file");
        // The sync and the 100 ms pause happen while the file mutex is still held, before memory
        // is touched.
        Utils::system_mutex("sync");
        ::usleep(100000);
    }
    Lock lock(mutex_);
    std::memcpy(image_.data() + ParamFile::kPersistStart, table.data() + 2,
                ParamFile::kPersistLength);
    persisted_ = image_;
    modeAsSet_ = image_.get(M::kCurrentMode);
}

int KelRamPara::KelGetCurrentModeIndex() const {
    // Only the low byte of kCurrentMode is read; 17 or more counts as no mode (0).
    const uint32_t mode = get({M::kCurrentMode.offset, 1});
    return mode < 17 ? static_cast<int>(mode) : 0;
}

int KelRamPara::KelUserModeSaved(int index) const {
    if (index < 0 || index >= kModeCount) return 0;
    Lock lock(mutex_);
    return stored(modes_[index]);
}

// Looks for a stored mode near start. Direction 1 steps upward and wraps, direction 0 steps
// downward and wraps, and direction 2 first accepts start itself and then behaves like 1. It
// returns 256 when nothing is found or the arguments are out of range. For example, with modes 3
// and 9 stored and start 9: direction 1 returns 3, direction 0 returns 3, and direction 2 returns
// 9.
int KelRamPara::KelUserModeIndex(int start, int direction) const {
    constexpr int kNone = 256;
    if (start < 0) return kNone;
    Lock lock(mutex_);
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
    Lock lock(mutex_);
    // persisted_ is not touched here, so this keeps reporting 1 until persistIfChanged stores the
    // new language.
    if (image_.get(M::kLanguage) == persisted_.get(M::kLanguage)) return 0;
    g_language = static_cast<uint8_t>(image_.get(M::kLanguage));
    return 1;
}

void KelRamPara::KelSetEDIDPara(int port, uint16_t width, uint16_t height, uint16_t refresh) {
    // Ports outside 0-5 are ignored. Otherwise the scaler request is raised even when the values
    // were already set.
    if (port < 0 || port >= M::kEdidPorts) return;
    edit([&](ParamImage& image) {
        image.set(M::edidTiming(port).width, width);
        image.set(M::edidTiming(port).height, height);
        image.set(M::edidTiming(port).refresh, refresh);
    });
    ScalerRequest::raise(1);
}

// --- crops ---

void KelRamPara::KelCropSourceInit() {
    // Rebuilds the bitmap from scratch, one bit per in-use entry. Word 0x8302 means source 2 and
    // crop ((0x83 & 0x7F) + 1) = 4, which sets bit 83. Entries with a source over 5 or a crop over
    // 40 are skipped.
    Lock lock(mutex_);
    std::memset(g_cut_source_state, 0, sizeof g_cut_source_state);
    for (int i = 0; i < kCropEntries; ++i) {
        uint32_t w0 = image_.get(M::crop(i).word0);
        if (!(w0 & M::kCropInUse)) continue;
        int source = w0 & 0xFF;
        int crop = ((w0 >> 8) & 0x7F) + 1;
        if (!validSource(source) || crop > kCropsPerSource) continue;
        int bit = source * kCropsPerSource + crop - 1;
        g_cut_source_state[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
    }
}

// Returns the crop number of the n-th crop marked for this source, counting in ascending crop
// number, or 0 when there are fewer than n. With crops 2 and 5 marked, n=2 gives 5.
int KelRamPara::KelGetCropID(int source, int n) const {
    if (!validSource(source) || n < 1) return 0;
    Lock lock(mutex_);
    int seen = 0;
    for (int crop = 1; crop <= kCropsPerSource; ++crop)
        if (cropBit(source, crop) && ++seen == n) return crop;
    return 0;
}

// Returns the lowest crop number not marked for this source, or 0 when all forty are taken.
int KelRamPara::KelAddCropID(int source) const {
    if (!validSource(source)) return 0;
    Lock lock(mutex_);
    for (int crop = 1; crop <= kCropsPerSource; ++crop)
        if (!cropBit(source, crop)) return crop;
    return 0;
}

// Returns the index of the in-use entry with this source and crop number. It returns kCropEntries
// when nothing matches or cropNumber is below 1, and callers read that as "not found".
int KelRamPara::findCropEntry(int source, int cropNumber) const {
    if (cropNumber < 1) return kCropEntries;
    Lock lock(mutex_);
    for (int i = 0; i < kCropEntries; ++i) {
        uint32_t w0 = image_.get(M::crop(i).word0);
        if ((w0 & M::kCropInUse) && (w0 & 0xFF) == static_cast<uint32_t>(source) &&
            static_cast<int>((w0 >> 8) & 0x7F) + 1 == cropNumber)
            return i;
    }
    return kCropEntries;
}

// Takes the first table entry with bit 15 clear. Source 1 with id 3 packs to 0x8201. crop.para[0]
// is ignored; para[1..4] give x, y, width and height cut to 16 bits. The scaler request is raised
// only when an entry was filled.
void KelRamPara::KelAddNewCrop(int source, const CROP_PARA& crop) {
    bool added = edit([&](ParamImage& image) {
        int id = KelAddCropID(source);
        if (id == 0) return false;  // all forty crop numbers of this source are taken
        for (int i = 0; i < kCropEntries; ++i) {
            const M::CropEntry e = M::crop(i);
            if (image.get(e.word0) & M::kCropInUse) continue;
            image.set(e.word0, M::kCropInUse | ((id - 1) << 8) | source);
            image.set(e.x, static_cast<uint16_t>(crop.para[1]));
            image.set(e.y, static_cast<uint16_t>(crop.para[2]));
            image.set(e.width, static_cast<uint16_t>(crop.para[3]));
            image.set(e.height, static_cast<uint16_t>(crop.para[4]));
            return true;
        }
        return false;
    });
    if (added) ScalerRequest::raise(1);
}

void KelRamPara::KelDeleteCrop(int source, int n) {
    bool deleted = edit([&](ParamImage& image) {
        int i = findCropEntry(source, KelGetCropID(source, n));
        if (i == kCropEntries) return false;
        // Clearing word 0 frees the entry, and n counts crops the same way as in KelGetCropID.
        image.set(M::crop(i).word0, 0);
        return true;
    });
    if (deleted) ScalerRequest::raise(1);
}

void KelRamPara::KelGetCropPara(int source, int n, CROP_PARA& crop, int& index) const {
    Lock lock(mutex_);
    index = findCropEntry(source, KelGetCropID(source, n));
    // When the crop is missing, index is kCropEntries and crop stays untouched. Otherwise para[0]
    // gets the raw word 0.
    if (index == kCropEntries) return;
    const M::CropEntry e = M::crop(index);
    crop.para[0] = static_cast<int32_t>(image_.get(e.word0));
    crop.para[1] = static_cast<int32_t>(image_.get(e.x));
    crop.para[2] = static_cast<int32_t>(image_.get(e.y));
    crop.para[3] = static_cast<int32_t>(image_.get(e.width));
    crop.para[4] = static_cast<int32_t>(image_.get(e.height));
}

// Changes only the rectangle, so word 0, with its source and crop number, stays the same.
void KelRamPara::KelSetCropPara(int source, int n, const CROP_PARA& crop) {
    bool changed = edit([&](ParamImage& image) {
        int i = findCropEntry(source, KelGetCropID(source, n));
        if (i == kCropEntries) return false;
        const M::CropEntry e = M::crop(i);
        image.set(e.x, static_cast<uint16_t>(crop.para[1]));
        image.set(e.y, static_cast<uint16_t>(crop.para[2]));
        image.set(e.width, static_cast<uint16_t>(crop.para[3]));
        image.set(e.height, static_cast<uint16_t>(crop.para[4]));
        return true;
    });
    if (changed) ScalerRequest::raise(1);
}

int KelRamPara::KelGetSourceNum(int source, int count) const {
    Lock lock(mutex_);
    int n = 0;
    // Counts only within the first count table entries, and never more than 40.
    for (int i = 0; i < count && i < kCropEntries; ++i) {
        uint32_t w0 = image_.get(M::crop(i).word0);
        if ((w0 & M::kCropInUse) && (w0 & 0xFF) == static_cast<uint32_t>(source)) ++n;
    }
    return n;
}

int KelRamPara::KelGetImageSource(const ParamImage& image, int window, int& isCrop,
                                  int& cropIndex) {
    // Passes the pointer at kModePartStart with fromMode 1, so the shift cancels and the image's
    // absolute offsets apply.
    return KelGetImageSource(image.data() + kModePartStart, window, isCrop, cropIndex, 1);
}

// When bit 15 of the window's source word is clear, its low byte is the input source and isCrop
// becomes 0. When bit 15 is set, the low byte is a crop-table index: 0x8005 means entry 5, and the
// source is read from that entry's word 0. An index of 40 or more returns 0, and cropIndex is
// written only in the crop case.
int KelRamPara::KelGetImageSource(const uint8_t* modePart, int window, int& isCrop, int& cropIndex,
                                  int fromMode) {
    if (window < 0 || window >= kWindowCount) return 0;
    // From a mode record the window table lies kModePartStart bytes lower.
    const int shift = fromMode ? kModePartStart : 0;
    uint16_t src = readWord(modePart + M::window(window).source.offset - shift);
    if (!(src & M::kSourceIsCrop)) {
        isCrop = 0;
        return src & 0xFF;
    }
    isCrop = 1;
    cropIndex = src & 0xFF;
    if (cropIndex >= kCropEntries) return 0;
    return readWord(modePart + M::crop(cropIndex).word0.offset - shift) & 0xFF;
}

void KelRamPara::KelSetImageSource(int n, int source, int window) {
    if (window < 0 || window >= kWindowCount) return;
    edit([&](ParamImage& image) {
        uint16_t value = 0;
        // n 0 selects the plain input source. Any other n selects the n-th crop of source, whose
        // table index goes into the word with bit 15 set. A missing crop leaves the word at 0.
        if (n == 0) {
            value = static_cast<uint16_t>(source);
        } else {
            int i = findCropEntry(source, KelGetCropID(source, n));
            if (i != kCropEntries) value = static_cast<uint16_t>(M::kCropInUse | i);
        }
        image.set(M::window(window).source, value);
        // The layout no longer matches a stored mode.
        if (image.get(M::kCurrentMode) == persisted_.get(M::kCurrentMode)) setCurrentMode(0);
    });
    ScalerRequest::raise(1);
}

// --- user-mode files ---

QString KelRamPara::modeFilePath(int index) {
    return Paths::map(QString("/data/modes/custom_mode%1").arg(index + 1));
}

QString KelRamPara::modeMenuPath(int index) {
    // The mode number is written as two lowercase hex digits, so index 9 gives MO0a.json.
    return Paths::map(QString("/data/modes/MO%1.json").arg(index + 1, 2, 16, QChar('0')));
}

int KelRamPara::readModeFile(int index) {
    QByteArray content;
    bool opened;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        opened = AtomicFile::read(modeFilePath(index), content, kModeFileSize + 1);
    }
    ModeRecord record{};
    int result = 0;
    // A missing or unreadable file keeps the in-memory bytes but marks the record unstored. A file
    // of the wrong size gives an all-zero record with the 0xFF marker. Only an exact-size file is
    // copied in and returns 1.
    if (!opened) {
        record = modeRecord(index);
        record[0] = record[1] = 0xFF;
    } else if (content.size() != kModeFileSize) {
        writeLogMsg(2, QString("user mode file %1 has %2 bytes, treated as empty")
                           .arg(index + 1)
                           .arg(content.size()));
        record[0] = record[1] = 0xFF;
    } else {
        std::memcpy(record.data(), content.constData(), kModeFileSize);
        result = 1;
    }
    {
        Lock lock(mutex_);
        modes_[index] = record;
    }
    if (result) {
        Utils::system_mutex("sync");
        ::usleep(100);
    }
    return result;
}

void KelRamPara::deleteModeFile(int index) {
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        AtomicFile::remove(modeFilePath(index));
    }
    ::usleep(100);
    bool menu = false;
    {
        Lock lock(mutex_);
        ModeRecord& record = modes_[index];
        // The menu word sits at record byte 2124 - 896 + 2 = 1230. Only a value of 1 also removes
        // the menu file and clears the word.
        menu = readWord(record.data() + kRecordMenuWord) == 1;
        if (menu) record[kRecordMenuWord] = record[kRecordMenuWord + 1] = 0;
    }
    if (menu) {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        AtomicFile::remove(modeMenuPath(index));
    }
    ::usleep(100);
    Utils::system_mutex("sync");
    ::usleep(100);
    Lock lock(mutex_);
    // The record's other bytes stay in memory; only the marker makes it unstored.
    modes_[index][0] = modes_[index][1] = 0xFF;
}

bool KelRamPara::writeModeRecord(int index, const ModeRecord& record) {
    bool ok;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        ok = AtomicFile::write(
            modeFilePath(index),
            QByteArray(reinterpret_cast<const char*>(record.data()), kModeFileSize));
    }
    if (!ok) writeLogMsg(1, QString("cannot write user mode file %1").arg(index + 1));
    return ok;
}

// Fills the record with image_'s mode part and the 0xAA marker, then writes it. A failed write
// puts the previous record back. With withMenu set and kOsdEnable equal to 1, omenu.json is also
// copied to the mode's menu file; a menu failure is logged but does not change the result.
bool KelRamPara::writeModeFile(int index, bool withMenu) {
    if (index < 0 || index >= kModeCount) return false;
    ModeRecord record, previous;
    bool menuInUse;
    {
        Lock lock(mutex_);
        ModeRecord& r = modes_[index];
        previous = r;
        std::memcpy(r.data() + 2, image_.data() + kModePartStart, kModePartLength);
        r[0] = r[1] = 0xAA;
        record = r;
        menuInUse = image_.get(M::kOsdEnable) == 1;
    }
    const bool ok = writeModeRecord(index, record);
    if (!ok) {
        // What is in memory must match what the next start finds.
        Lock lock(mutex_);
        modes_[index] = previous;
    }
    if (ok && withMenu && menuInUse) {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QByteArray menu;
        if (!AtomicFile::read(Paths::map("/data/configs/omenu.json"), menu, 1 << 20) ||
            !AtomicFile::write(modeMenuPath(index), menu))
            writeLogMsg(1, QString("cannot store the menu of user mode %1").arg(index + 1));
    }
    return ok;
}

// Marks the record stored and writes it as it already is in memory, without taking image_'s mode
// part. If the write fails, the 0xAA marker still stays in memory.
bool KelRamPara::rewriteModeFile(int index) {
    if (index < 0 || index >= kModeCount) return false;
    ModeRecord record;
    {
        Lock lock(mutex_);
        modes_[index][0] = modes_[index][1] = 0xAA;
        record = modes_[index];
    }
    return writeModeRecord(index, record);
}

bool KelRamPara::persistIfChanged() {
    // Snapshot first: other threads may go on writing while the file is written.
    const ParamImage snap = snapshot();
    if (snap == persisted()) return true;
    debugPrint("\n ram_para diffrent !");
    bool written = false;
    {
        QMutexLocker lock(&Utils::_file_deal_mutex);
        QString path = Paths::map(ConfigEngine::kParamFilePath);
        QByteArray content;
        // If the file cannot be read, nothing is written, false is returned and persisted_ keeps
        // its old value, so the next call tries again.
        if (AtomicFile::read(path, content, ParamFile::kSize)) {
            // Keep the factory tail of a short file so the result is a whole file again.
            const auto& table = ConfigEngine::default_para_ramlist;
            // A file of 3330 bytes, for example, is padded with factory bytes 3330 to 4095.
            for (int i = content.size(); i < ParamFile::kSize; ++i)
                content.append(static_cast<char>(table[i]));
            content[0] = content[1] = static_cast<char>(0xAA);
            std::memcpy(content.data() + 2, snap.data() + ParamFile::kPersistStart,
                        ParamFile::kPersistLength);
            written = AtomicFile::write(path, content);
            if (!written) writeLogMsg(1, "cannot write the parameter file " + path);
        }
    }
    if (!written) return false;
    Utils::system_mutex("sync");
    Lock lock(mutex_);
    // persisted_ takes the snapshot, not image_, so changes made during the write still differ and
    // are stored on the next call.
    persisted_ = snap;
    return true;
}
