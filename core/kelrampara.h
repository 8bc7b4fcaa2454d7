#pragma once
#include <pthread.h>

#include <QObject>
#include <QString>
#include <cstdint>

// CROP_PARA: word 0 of a crop-table entry, x, y, width, height.
struct CROP_PARA {
    int32_t para[5];
};

// The parameter image (4096 bytes, protocol addresses 0x0000-0x0FFF), its
// shadow, the sixteen user modes, the crop bookkeeping and the local register
// file. See the README for the image map.
class KelRamPara : public QObject {
    Q_OBJECT
public:
    static constexpr int kImageSize = 4096;
    static constexpr int kModeCount = 16;
    static constexpr int kModeRecordSize = 4098;
    static constexpr int kModeFileSize = 4096;
    static constexpr int kModePartStart = 896;
    static constexpr int kModePartLength = 3200;
    static constexpr int kLocalRegCount = 1061;
    static constexpr int kDescriptorFirstReg = 37;

    // Image offsets used across the system.
    static constexpr int kLanguage = 768;
    static constexpr int kCurrentMode = 866;
    static constexpr int kModeSaveRequest = 868;
    static constexpr int kEdidTimings = 896;
    static constexpr int kCanvas = 1376;
    static constexpr int kScreenRect1 = 1408;
    static constexpr int kScreenRect2 = 1416;
    static constexpr int kCropTable = 1472;
    static constexpr int kCropEntries = 40;
    static constexpr int kSelectedWindow = 2112;
    static constexpr int kToggle60 = 2116;
    static constexpr int kWindowFlagBits = 2118;
    static constexpr int kCustomMenu = 2124;
    static constexpr int kPictureControls = 2176;
    static constexpr int kWindowTable = 2272;
    static constexpr int kWindowRecordSize = 26;
    static constexpr int kWindowCount = 6;

    static KelRamPara* pInstance();
    static KelRamPara* p_kelrampara_config;

    KelRamPara();
    // Start-up: image from "/data/ram_device_info", user modes, descriptor block.
    void load();

    pthread_mutex_t mutex;
    uint8_t ram_para[kImageSize];
    uint8_t ram_para_shadow[kImageSize];
    uint8_t ram_user_mode[kModeCount][kModeRecordSize];
    uint8_t local_reg[kLocalRegCount];

    uint16_t word(int offset) const;
    void setWord(int offset, uint16_t value);
    uint16_t shadowWord(int offset) const;
    static int windowOffset(int window) { return kWindowTable + kWindowRecordSize * window; }

    uint8_t KelRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address);
    uint8_t KelModeUserRamParaDeal(const uint8_t* data, uint32_t length, uint32_t address);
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
    static int KelGetImageSource(const uint8_t* base, int window, int& isCrop, int& cropIndex,
                                 int fromMode);
    void KelSetImageSource(int n, int source, int window);

    // User-mode files.
    int readModeFile(int index);
    void deleteModeFile(int index);
    bool writeModeFile(int index, bool withMenu);
    static QString modeFilePath(int index);
    static QString modeMenuPath(int index);

    // Writes the persistent part to "/data/ram_device_info" when the image
    // differs from its shadow; refreshes the shadow once the write landed.
    bool persistIfChanged();

signals:
    void sig_update_para(int code);

private:
    void initDescriptorBlock();
    int findCropEntry(int source, int cropNumber) const;
};
