#pragma once
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <mutex>

#include "core/image_map.h"
#include "core/param_image.h"

// CROP_PARA: word 0 of a crop-table entry, x, y, width, height.
struct CROP_PARA {
    int32_t para[5];
};

// The parameter image (4096 bytes, protocol addresses 0x0000-0x0FFF), the
// sixteen user modes, the crop bookkeeping and the local register file.
//
// Every thread reads and writes them through the methods below, under one
// lock; a reader that needs several fields at one instant takes a snapshot.
// Two reference copies sit beside the live image: what para_sync last wrote
// to flash (`persisted`) and what the scaler last applied to the chip
// (`applied`). Each side compares the live image with its own copy, so
// neither can swallow a change the other has not handled yet.
class KelRamPara : public QObject {
    Q_OBJECT
public:
    using Field = ImageMap::Field;
    static constexpr int kImageSize = ImageMap::kSize;
    static constexpr int kModeCount = 16;
    static constexpr int kModeRecordSize = 4098;
    static constexpr int kModeFileSize = 4096;
    static constexpr int kModePartStart = ImageMap::kModePartStart;
    static constexpr int kModePartLength = ImageMap::kModePartLength;
    static constexpr int kLocalRegCount = 1061;
    static constexpr int kDescriptorFirstReg = 37;
    static constexpr int kCropEntries = ImageMap::kCropEntries;
    static constexpr int kWindowCount = ImageMap::kWindowCount;
    using ModeRecord = std::array<uint8_t, kModeRecordSize>;

    static KelRamPara* pInstance();
    static KelRamPara* p_kelrampara_config;

    KelRamPara();
    // Start-up: image from "/data/ram_device_info", user modes, descriptor block.
    void load();

    // --- the live image ---
    uint32_t get(Field f) const;
    void set(Field f, uint32_t value);
    ParamImage snapshot() const;
    // Runs `edit(ParamImage&)` on the live image under the lock: several
    // fields change at one instant for every reader. The lock is recursive,
    // so the edit may call the other methods of this class.
    template <typename F>
    auto edit(F&& editor) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return editor(image_);
    }
    // Protocol access by address. KelRamParaDeal: 1 when address + length
    // runs past the image (nothing written), else 0.
    uint8_t KelRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address);
    bool readBytes(uint32_t address, uint32_t length, uint8_t* out) const;

    // --- reference copies ---
    ParamImage persisted() const;
    uint32_t persistedValue(Field f) const;
    ParamImage applied() const;
    uint32_t appliedValue(Field f) const;
    // The scaler has brought the chip to `image`.
    void markApplied(const ParamImage& image);

    // --- user modes ---
    // Address bits 12-19 name the mode (1-16), bits 0-11 the byte of its record.
    uint8_t KelModeUserRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address);
    bool readModeBytes(uint32_t address, uint32_t length, uint8_t* out) const;
    ModeRecord modeRecord(int index) const;
    // Copies a stored mode's part into the live image; false when not stored.
    bool loadModeIntoImage(int index);
    // Loads stored mode `index` and makes it the current mode (word 866);
    // false, nothing changed, when it is not stored.
    bool takeMode(int index);
    // The current-mode word, written by the application itself: a saved mode,
    // a mode taken, a layout that no longer matches one. Whatever else
    // stands there was chosen by a tool, and the apply command loads it.
    void setCurrentMode(uint32_t mode);
    uint32_t currentModeAsSet() const;

    // --- local register file ---
    uint8_t localReg(int reg) const;
    void setLocalReg(int reg, uint8_t value);
    // Sets the bits of `mask` to those of `value`; returns the new content.
    uint8_t mergeLocalReg(int reg, uint8_t mask, uint8_t value);

    int test_signal(int code);
    int ram_para_save() { return test_signal(1); }
    void ram_para_reset();
    int KelGetCurrentModeIndex() const;
    int KelUserModeSaved(int index) const;
    int KelUserModeIndex(int start, int direction) const;
    int KelLanguageChanged();
    void KelSetEDIDPara(int port, uint16_t width, uint16_t height, uint16_t refresh);

    void KelCropSourceInit();
    int KelGetCropID(int source, int n) const;
    int KelAddCropID(int source) const;
    void KelAddNewCrop(int source, const CROP_PARA& crop);
    void KelDeleteCrop(int source, int n);
    void KelGetCropPara(int source, int n, CROP_PARA& crop, int& index) const;
    void KelSetCropPara(int source, int n, const CROP_PARA& crop);
    int KelGetSourceNum(int source, int count) const;
    // Source of `window` in an image (or, fromMode = 1, in a mode record whose
    // mode part starts at `modePart`).
    static int KelGetImageSource(const ParamImage& image, int window, int& isCrop, int& cropIndex);
    static int KelGetImageSource(const uint8_t* modePart, int window, int& isCrop, int& cropIndex,
                                 int fromMode);
    void KelSetImageSource(int n, int source, int window);

    // --- user-mode files ---
    int readModeFile(int index);
    void deleteModeFile(int index);
    // Stores the live mode part as mode `index` and writes its file.
    bool writeModeFile(int index, bool withMenu);
    // Marks mode `index` stored and writes its record as it stands: a record
    // a tool uploaded keeps its content.
    bool rewriteModeFile(int index);
    static QString modeFilePath(int index);
    static QString modeMenuPath(int index);

    // Writes the persistent part to "/data/ram_device_info" when the image
    // differs from the persisted copy; the copy follows once the write landed.
    bool persistIfChanged();

signals:
    void sig_update_para(int code);

private:
    void initDescriptorBlock();
    int findCropEntry(int source, int cropNumber) const;
    bool writeModeRecord(int index, const ModeRecord& record);

    mutable std::recursive_mutex mutex_;
    ParamImage image_;
    ParamImage persisted_;
    ParamImage applied_;
    uint32_t modeAsSet_ = 0;  // word 866 as the application last set it
    ModeRecord modes_[kModeCount];
    uint8_t local_reg_[kLocalRegCount];
};
