#pragma once
// The upgrade from a USB stick, run by the sending-card manager thread in
// place of its normal cycle while g_usb_grade is set. Every package is
// checked whole before anything of it is written, every image is read from
// the stick whole before its flash or file is touched and read back after it
// was written, and the application file is replaced atomically. A stick
// pulled stops the upgrade after the image under way.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/upgrade_package.h"
#include "core/app_install.h"

class fpga_manage;
class StickPackage;

// The scaler's serial flash and font as the upgrade needs them (start-up
// wires them to the scaler manager). 0 done, anything else failed.
struct ScalerFlashAccess {
    std::function<int(uint32_t startSector, uint32_t count, int kind)> erase;
    std::function<int(uint32_t address, uint32_t length, const uint8_t* data)> write;
    std::function<int(uint32_t address, uint32_t length, uint8_t* out)> read;
    std::function<void()> reloadFont;
};

class UsbUpgradeJob {
public:
    static constexpr uint32_t kWorkBufferSize = 0x500000;
    static constexpr uint32_t kFpgaPiece = 32768;
    static constexpr uint32_t kFontPiece = 16384;
    // The running application's own version.
    static constexpr UpgradePackage::Version kAppVersion{24, 7, 28, 11, 2, 0};
    // The file the new application is written to before it replaces the running one.
    static constexpr const char* kNewApp = AppInstall::kNewApp;

    explicit UsbUpgradeJob(fpga_manage& fpga) : fpga_(fpga) {}
    ScalerFlashAccess scaler;

    // One step of the upgrade (step in byte 1 of g_send_para).
    void usb_upgrade_deal();
    // Collects the packages; their count.
    int get_usb_file_list_path();
    void usb_upgrade_main_deal();
    // Write one child of a checked package; false when it failed.
    bool update_muc_file(const StickPackage& package, uint32_t offset, uint32_t length);
    bool update_txc_file(const StickPackage& package, int target, uint32_t offset,
                         const UpgradePackage::FpgaHeader& header);
    bool update_c331_osd_font_file(const StickPackage& package, uint32_t offset, uint32_t length);

    const QStringList& packages() const { return packages_; }

    // How `length` bytes of flash are erased: 32 KiB blocks where a block
    // starts on a multiple of eight sectors and lies wholly inside, 4 KiB
    // sectors elsewhere. Offsets from the start, kind 1 = 32 KiB, 0 = 4 KiB.
    struct EraseStep {
        uint32_t offset;
        int kind;
    };
    static std::vector<EraseStep> eraseRule(uint32_t length);

private:
    struct Done {
        bool app = false, fpgaA = false, fpgaB = false, font = false;
        bool fpgaAFailed = false, fpgaBFailed = false;
    };
    // False once the stick is pulled: the upgrade goes no further.
    bool processPackage(const QString& path);
    void processChild(const StickPackage& package, const UpgradePackage::Header& header,
                      const UpgradePackage::Entry& entry, const UpgradePackage::FpgaHeader& fpga);
    // Reads a child's image whole before anything is written; false (noted)
    // when the stick no longer holds it.
    bool readImage(const StickPackage& package, uint64_t offset, uint32_t length,
                   std::vector<uint8_t>& out, const QString& what);
    void finishPackage();
    bool fpgaVersionInstalled(int unit, const UpgradePackage::Version& v);
    void addProgress(uint64_t bytes);
    uint64_t plannedBytes();

    fpga_manage& fpga_;
    QStringList packages_;
    QString startTime_;
    Done done_;
    std::vector<uint8_t> buffer_;  // the work buffer, held only while an upgrade runs
    uint64_t planned_ = 0;
    uint64_t written_ = 0;
};
