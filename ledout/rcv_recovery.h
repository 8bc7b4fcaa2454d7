#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>

// The store of receiving-card configuration packages: the PC tool leaves them
// in "/data/rcvrecovery" (recovery) and "/data/smartmapping" (smart mapping);
// a stick's "/mnt/usb1/" is listed like the latter. A package is a directory
// of sub-files (10 screen, 11 receiving-card XY, 12 smart debugging); each
// reader below opens the package, reads one piece into the store's fields
// and closes it, under Utils::_file_deal_mutex. All return 0 when done, 1
// when the file is missing, cannot be read, or an index or offset is out of
// range. Every multi-byte field is little-endian.
class rcvRecovery {
public:
    static constexpr const char* kRecoveryDir = "/data/rcvrecovery";
    static constexpr const char* kSmartDir = "/data/smartmapping";
    static constexpr const char* kStickDir = "/mnt/usb1/";
    static constexpr const char* kRecoveryPackage = "QZFX";  // name of the file transfer's package
    static constexpr uint16_t kScreenFile = 10;
    static constexpr uint16_t kXyFile = 11;
    static constexpr uint16_t kSmartDebugFile = 12;
    static constexpr uint32_t kOperateRecordSize = 18;
    // Cards put this tag at byte 18 of an identity answer to a search.
    static constexpr uint8_t kIdentityTag = 0x52;

    struct PackedInfo {
        uint16_t type = 0;
        uint32_t length = 0;
        uint32_t offset = 0;
    };
    struct ScreenHead {
        uint8_t type = 0;
        uint32_t rcv_para_len = 0;
        uint32_t rcv_para_crc32 = 0;
        uint32_t rcv_xy_len = 0;
        uint32_t rcv_xy_crc32 = 0;
        uint8_t screen_num = 0;
    };
    struct ScreenInfo {
        uint32_t config_id = 0;
        uint32_t net_use = 0;
        uint32_t rcv_para_offset = 0;
        uint32_t rcv_para_len = 0;
        uint32_t rcv_xy_offset = 0;
        uint32_t rcv_xy_len = 0;
    };
    struct NetPara {
        uint16_t net_ledx = 0;
        uint16_t net_rcv_num = 0;
        uint32_t net_para_offset = 0;
        uint32_t net_para_len = 0;
    };
    // One recorded operation: payload at `data_offset` in the package.
    struct OperatePara {
        uint32_t data_offset = 0;
        uint32_t dataLen = 0;
        uint32_t targetAddr = 0;
        uint32_t timeticks = 0;  // milliseconds
        uint8_t type = 0;
        uint8_t target = 0;
    };

    // A package or file name from the network or a stick: a plain name of
    // that folder, never "..", a path, or empty. False with the reason.
    static bool nameAllowed(const QString& name, QString* why = nullptr);
    // The mapped path of `name` in `folder` (one of the three above), or
    // empty with the reason when the name is refused or the file, links
    // followed, lies outside the folder.
    static QString packagePath(const QString& folder, const QString& name, QString* why = nullptr);
    // Opens a package (a path packagePath gave) for reading, only where it
    // lies in its folder (Paths::openInside); -1 with the reason otherwise,
    // errno ENOENT when there is none. The caller closes it.
    static int openPackage(const QString& path, QString* why = nullptr);

    // Stores a package that arrived by file transfer or from a stick in
    // `folder` (kRecoveryDir or kSmartDir) under `name`, replacing the old one
    // whole; a refused name or folder writes nothing. False with the reason.
    static bool storePackage(const QString& folder, const QString& name, const QByteArray& bytes,
                             QString* why = nullptr);
    // Removes every file of both package folders (links themselves, never
    // what they point at, and nothing through a folder linked elsewhere);
    // the number removed.
    static int deleteAll();

    int check_file_dir(const QString& path);
    int get_dir_file(const QString& path);
    QStringList recoveryFiles() const;
    QStringList smartFiles() const;

    void init_para();
    int get_rcvPackedFileNum(const QString& path);
    int get_rcvPackedFileInfo(const QString& path, int index);
    int update_rcvScreenHead(const QString& path);
    int update_rcvScreenIDinfo(const QString& path, int screen);
    int update_rcvXYHead(const QString& path);
    int update_rcvXYscreenNetnum(const QString& path);
    int update_rcvXYscreenNetpara(const QString& path, int net);
    int update_rcvXYrcvOperateTimes(const QString& path, int card, bool first);
    int update_rcvXYrcvOperatepara(const QString& path, int index, bool smart);
    int update_rcvOperatedata(const QString& path, uint32_t offset, uint8_t* buffer,
                              uint32_t length);
    int update_smartDebugingHead(const QString& path);
    int update_smartDebugingOperateTimes(const QString& path);
    int update_smartDebugingOperatepara(const QString& path, int index);

    // What the readers found (valid after a 0 return).
    uint8_t packedNum() const { return packedNum_; }
    const PackedInfo& packedInfo() const { return packed_; }
    const ScreenHead& screenHead() const { return screenHead_; }
    const ScreenInfo& screenInfo() const { return screenInfo_; }
    uint16_t screenNetNum() const { return screenNetNum_; }
    const NetPara& netPara() const { return netPara_; }
    uint16_t rcvId() const { return rcvId_; }
    uint32_t operateTimes() const { return operateTimes_; }
    uint32_t smartTimes() const { return smartTimes_; }
    const OperatePara& operatePara() const { return operate_; }

private:
    // Reads `n` bytes at `offset`; false past the end.
    static bool readAt(const QString& path, uint64_t offset, uint8_t* out, uint32_t n);
    // The directory entry of `type`, the last one when it occurs twice.
    int findType(const QString& path, uint16_t type, PackedInfo& out);

    uint8_t packedNum_ = 0;
    PackedInfo packed_;
    ScreenHead screenHead_;
    ScreenInfo screenInfo_;
    bool screenRead_ = false;
    uint64_t xyStart_ = 0;     // the XY sub-file in the package
    uint64_t screenPart_ = 0;  // the current screen's part of the XY file
    uint16_t screenNetNum_ = 0;
    NetPara netPara_;
    bool netRead_ = false;
    int walkedCard_ = -1;  // card whose block starts at blockStart_
    uint64_t blockStart_ = 0;
    uint16_t rcvId_ = 0;
    uint32_t operateTimes_ = 0;
    uint64_t smartOps_ = 0;  // first record of the smart-debugging file
    uint32_t smartTimes_ = 0;
    OperatePara operate_;

    mutable std::mutex listMutex_;
    QStringList recoveryFiles_;
    QStringList smartFiles_;
};
