#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "wireless/cloud_upload.h"

// The cloud service's text commands (command 0xC4 on the 4G link): byte 10
// of the body selects the command, its text starts at byte 11. The answer is
// status, selector, one reply line (and for a download piece its bytes) and
// a closing NUL. Used from the 4G link's thread only.
class message_deal_4g {
public:
    enum Selector : uint8_t {
        kCheckLink = 0,
        kSetProperty,
        kGetProperty,
        kSendFile,
        kSendFileData,
        kSendFileEnd,
        kSendFileCancel,
        kRecvFile,
        kRecvFileData,
        kRecvFileEnd,
        kRecvFileCancel,
        kCheckOnline,
        kAcknowledge,
        kVerifyCA,
        kSelectorCount
    };
    static constexpr int kFileId = 101;
    static constexpr uint8_t kUnknownSelector = 5;
    // The certificate as the cloud names it and where it is kept.
    static constexpr const char* kCaFileName = "cloud_cafile";
    static constexpr const char* kCaFile = "/data/configs/cloud_cafile";

    // Answers one 0xC4 body of `length` bytes in place; the answer payload length.
    int message_deal_4G(uint8_t* body, size_t length);
    // Rebuilds g_4G_property: 0 when the stored properties were read, else 1.
    static int get_4G_property();

    // Makes this object the handler of command 0xC4 and the source of the
    // property block; uninstall() undoes it.
    void install();
    static void uninstall();

    const CloudUpload& upload() const { return upload_; }

private:
    struct Text {
        const uint8_t* data;
        size_t length;
    };
    std::string checkLink();
    std::string setProperty(Text text);
    std::string getProperty(Text text);
    std::string sendFile(Text text);
    std::string sendFileData(Text text);
    std::string sendFileEnd(Text text);
    std::string sendFileCancel(Text text);
    std::string recvFile(Text text);
    std::string recvFileData(Text text);
    std::string recvFileEnd(Text text);
    std::string recvFileCancel(Text text);
    std::string verifyCA(Text text);

    CloudUpload upload_;
};
