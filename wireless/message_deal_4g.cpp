/*
 * Answers the cloud service's text commands in place, inside the received body. message_deal_4G
 * reads the selector byte and passes the request text to one handler per command. It then writes
 * status, selector, that handler's reply and a closing NUL back over the body. The send-file
 * commands drive the single CloudUpload member: sendFile begins an upload, sendFileData adds
 * pieces, sendFileEnd verifies the data and writes the certificate file, and sendFileCancel drops
 * the upload. The receive-file commands read the stored certificate again on each call and serve
 * it in pieces.
 */
#include "wireless/message_deal_4g.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "ledout/rcv_recovery.h"
#include "protocol/cloud_commands.h"
#include "protocol/cloud_property.h"
#include "protocol/message_deal.h"
#include "wireless/cloud_properties.h"
#include "wireless/cloud_text.h"

namespace {

constexpr size_t kTextAt = 11;   // the request text
constexpr size_t kReplyAt = 12;  // the reply text, after status and selector
// kMaxAnswer - 3 leaves room for the status byte, the selector byte and the NUL that
// message_deal_4G adds.
constexpr size_t kMaxReply = message_deal::kMaxAnswer - 3;  // room for status, selector, NUL

const char* const kInvalidProperty = "Invalid property.";
const char* const kInvalidFileId = "Invaild file ID.";

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // vsnprintf returns the untruncated length, or a negative value on error; the clamp to 0..511
    // keeps the string inside the buffer, so n = 600 gives 511 characters and an error gives an
    // empty string.
    return std::string(line, static_cast<size_t>(std::clamp(n, 0, int(sizeof line) - 1)));
}

std::string okFileReply(const char* name) {
    return format("%s 200 fileID:%d\r\n", name, message_deal_4g::kFileId);
}

// A NUL-terminated text of at most `length` bytes inside the block.
std::string blockText(const uint8_t* block, size_t at, size_t length) {
    const uint8_t* begin = block + at;
    // Stops at the first zero within `length` bytes; when there is no zero, all bytes are taken,
    // so a full 24-byte ID field yields 24 characters.
    return std::string(begin, std::find(begin, begin + length, 0));
}

bool fileIdMatches(const CloudText::Request& r) {
    uint32_t id = 0;
    const std::string* v = r.find("fileid");
    // Passes only when fileid is present, parses within 0xFFFF and equals kFileId (101).
    return v && CloudText::toNumber(*v, 0xFFFF, id) && id == message_deal_4g::kFileId;
}

bool readCaFile(QByteArray& data) {
    // The read is bounded by CloudUpload::kMaxFile, the same bound that uploads must stay under.
    return AtomicFile::read(Paths::map(message_deal_4g::kCaFile), data, CloudUpload::kMaxFile);
}

}  // namespace

int message_deal_4g::get_4G_property() { return CloudProperties::rebuild(g_4G_property); }

void message_deal_4g::install() {
    // The lambda captures this, so uninstall must run before this object goes away; uninstall
    // clears both registrations in the reverse order.
    CloudProperty::setRebuild(&message_deal_4g::get_4G_property);
    CloudCommands::setHandler(
        [this](uint8_t* body, size_t length) { return message_deal_4G(body, length); });
}

void message_deal_4g::uninstall() {
    CloudCommands::setHandler(nullptr);
    CloudProperty::setRebuild(nullptr);
}

int message_deal_4g::message_deal_4G(uint8_t* body, size_t length) {
    // A body of 10 bytes or fewer has no selector: the answer is only the status byte
    // kUnknownSelector, payload length 1.
    if (length <= kTextAt - 1) {
        body[10] = kUnknownSelector;
        return 1;
    }
    uint8_t selector = body[10];
    // An unknown selector is echoed after the kUnknownSelector status, payload length 2.
    if (selector >= kSelectorCount) {
        body[10] = kUnknownSelector;
        body[11] = selector;
        return 2;
    }
    // When the body is exactly 11 bytes long, the text is empty.
    Text text{body + kTextAt, length > kTextAt ? length - kTextAt : 0};
    std::string reply;
    switch (selector) {
        case kCheckLink:
            reply = checkLink();
            break;
        case kSetProperty:
            reply = setProperty(text);
            break;
        case kGetProperty:
            reply = getProperty(text);
            break;
        case kSendFile:
            reply = sendFile(text);
            break;
        case kSendFileData:
            reply = sendFileData(text);
            break;
        case kSendFileEnd:
            reply = sendFileEnd(text);
            break;
        case kSendFileCancel:
            reply = sendFileCancel(text);
            break;
        case kRecvFile:
            reply = recvFile(text);
            break;
        case kRecvFileData:
            reply = recvFileData(text);
            break;
        case kRecvFileEnd:
            reply = recvFileEnd(text);
            break;
        case kRecvFileCancel:
            reply = recvFileCancel(text);
            break;
        case kCheckOnline:
            reply = "checkOnline 200 onlineType:4Gcat1\r\n";
            break;
        // An acknowledge gets an empty reply, so its answer is status, selector and NUL, 3 bytes
        // in all.
        case kAcknowledge:
            break;
        case kVerifyCA:
            reply = verifyCA(text);
            break;
        default:
            break;
    }
    // A longer reply is cut to fit, not rejected. The returned length is reply + 3, so
    // "setProperty 200\r\n" (17 bytes) gives 20.
    reply.resize(std::min(reply.size(), kMaxReply));
    // Status 0 is sent even when the reply line carries an error code such as 310.
    body[10] = 0;
    body[11] = selector;
    // memcpy rather than a string copy, because recvFileData replies hold raw file bytes that may
    // include zeros.
    std::memcpy(body + kReplyAt, reply.data(), reply.size());
    body[kReplyAt + reply.size()] = 0;
    return static_cast<int>(reply.size() + 3);
}

std::string message_deal_4g::checkLink() {
    uint8_t block[kCloudPropertySize];
    // The shared block is refreshed first. The device ID comes from a local copy and is used only
    // when that rebuild returns 0; when the rebuild fails or the ID is empty, deviceID is left out
    // of the reply.
    CloudProperty::rebuild();
    std::string id;
    if (CloudProperties::rebuild(block) == 0) id = blockText(block, CloudProperties::kIdText, 24);
    if (id.empty()) return format("checkLink 200 deviceType:%#x\r\n", CloudProperties::kDeviceType);
    return format("checkLink 200 deviceID:%s deviceType:%#x\r\n", id.c_str(),
                  CloudProperties::kDeviceType);
}

std::string message_deal_4g::setProperty(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "setProperty");
    // A single key or value that is not settable rejects the whole request, and nothing is stored.
    bool valid = r.keywordFound && !r.pairs.empty();
    for (const auto& p : r.pairs) valid = valid && CloudProperties::settable(p.first, p.second);
    if (!valid) return CloudText::errorReply("setProperty", 310, kInvalidProperty);
    // Properties not named in this request keep their stored values.
    CloudProperties::Pairs stored;
    CloudProperties::load(stored);
    // Merge by key: a stored key gets the new value and a new key is appended. If a key appears
    // twice in the request, the later value wins, because the first copy is appended and then
    // found and overwritten.
    for (const auto& p : r.pairs) {
        auto same = [&p](const auto& s) { return s.first == p.first; };
        auto it = std::find_if(stored.begin(), stored.end(), same);
        if (it != stored.end())
            it->second = p.second;
        else
            stored.push_back(p);
    }
    // The request was right; the box could not keep it.
    if (!CloudProperties::store(stored))
        return CloudText::errorReply("setProperty", 320, "file create failed.");
    // The shared block is rebuilt only after the store succeeded, so it shows the new values.
    CloudProperty::rebuild();
    return "setProperty 200\r\n";
}

std::string message_deal_4g::getProperty(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "getProperty");
    if (!r.keywordFound || r.pairs.empty())
        return CloudText::errorReply("getProperty", 310, kInvalidProperty);
    uint8_t block[kCloudPropertySize];
    CloudProperty::rebuild();
    CloudProperties::rebuild(block);
    using namespace CloudProperties;
    std::string reply = "getProperty 200";
    // Fields are added in request order, keys being matched in lower case. Version is four
    // little-endian bytes, so 01 02 00 00 gives 513, and the port is two little-endian bytes.
    // fingermark and msisdn are accepted but add nothing. Any other key fails the whole request
    // with 310, even after fields have been added.
    for (const auto& p : r.pairs) {
        const std::string& key = p.first;
        if (key == "deviceid")
            reply += " deviceID:" + blockText(block, kIdText, 24);
        else if (key == "devicetype")
            reply += format(" deviceType:%#x", kDeviceType);
        else if (key == "cafilename")
            reply += " caFileName:" + blockText(block, kCaName, kCaNameLength);
        else if (key == "catype")
            reply += format(" caType:%d", block[kCaType]);
        else if (key == "version")
            reply += format(" version:%u", block[kVersion] | block[kVersion + 1] << 8 |
                                               block[kVersion + 2] << 16 |
                                               uint32_t(block[kVersion + 3]) << 24);
        else if (key == "serveraddress")
            reply += format(" serverAddress:%d.%d.%d.%d", block[kServerAddress],
                            block[kServerAddress + 1], block[kServerAddress + 2],
                            block[kServerAddress + 3]);
        else if (key == "serverport")
            reply += format(" serverPort:%d", block[kServerPort] | block[kServerPort + 1] << 8);
        else if (key == "iccid")
            reply += " ICCID:" + blockText(block, kIccid, 20);
        else if (key == "imsi")
            reply += " IMSI:" + blockText(block, kImsi, 15);
        else if (key == "imei")
            reply += " IMEI:" + blockText(block, kImei, 15);
        else if (key != "fingermark" && key != "msisdn")
            return CloudText::errorReply("getProperty", 310, kInvalidProperty);
    }
    return reply + "\r\n";
}

std::string message_deal_4g::sendFile(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "sendFile");
    const std::string* name = r.find("filename");
    const std::string* length = r.find("filelen");
    const std::string* overwrite = r.find("overwrite");
    // A missing name, or one that rcvRecovery::nameAllowed refuses, fails before any upload
    // begins, so an upload that is already open stays open.
    if (!name || !rcvRecovery::nameAllowed(QString::fromStdString(*name)))
        return CloudText::errorReply("sendFile", 320, "file create failed.");
    QByteArray existing;
    bool mayReplace = overwrite && *overwrite == "1";
    // Only the certificate name is guarded. overwrite must be exactly "1" to replace it, and a
    // readable existing certificate otherwise gives 321.
    if (*name == kCaFileName && !mayReplace && readCaFile(existing))
        return CloudText::errorReply("sendFile", 321, "file already exist.");
    uint32_t n = 0;
    // begin rejects 0 and any length of kMaxFile or more, giving 322; it has already dropped any
    // open upload by then.
    if (!length || !CloudText::toNumber(*length, UINT32_MAX, n) || !upload_.begin(n))
        return CloudText::errorReply("sendFile", 322, "Not enough space.");
    return okFileReply("sendFile");
}

std::string message_deal_4g::sendFileData(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "sendFileData");
    if (!fileIdMatches(r) || !upload_.open())
        return CloudText::errorReply("sendFileData", 330, kInvalidFileId);
    uint32_t offset = 0, count = 0;
    const std::string* o = r.find("offset");
    const std::string* c = r.find("extlength");
    // present is the number of bytes that really follow the header text. With 1000 bytes of text
    // and dataStart 40 it is 960, so an extlength of 1000 gives 332.
    size_t present = text.length - r.dataStart;
    if (!c || !CloudText::toNumber(*c, CloudUpload::kMaxPiece, count) || count > present)
        return CloudText::errorReply("sendFileData", 332, "Invaild file length.");
    CloudUpload::Result result = CloudUpload::Result::OutOfRange;
    // A missing or unparsable offset stays OutOfRange and is answered with 331.
    if (o && CloudText::toNumber(*o, UINT32_MAX, offset))
        result = upload_.piece(offset, text.data + r.dataStart, count);
    // Reached with extlength 0, because larger counts were refused above.
    if (result == CloudUpload::Result::BadLength)
        return CloudText::errorReply("sendFileData", 332, "Invaild file length.");
    if (result != CloudUpload::Result::Ok)
        return CloudText::errorReply("sendFileData", 331,
                                     "Value of offset exceeds the file length.");
    return okFileReply("sendFileData");
}

std::string message_deal_4g::sendFileEnd(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "sendFileEnd");
    if (!fileIdMatches(r) || !upload_.open())
        return CloudText::errorReply("sendFileEnd", 330, kInvalidFileId);
    uint32_t length = 0, crc = 0;
    const std::string* l = r.find("filelen");
    const std::string* c = r.find("crc32");
    if (!l || !CloudText::toNumber(*l, UINT32_MAX, length))
        return CloudText::errorReply("sendFileEnd", 332, "File length mismatch.");
    if (!c || !CloudText::toHex32(*c, crc))
        return CloudText::errorReply("sendFileEnd", 334, "CRC32 mismatch.");
    // The upload always lands at kCaFile, whatever file name sendFile was given. path owns the
    // bytes that constData points to for the whole call.
    QByteArray path = Paths::map(kCaFile).toUtf8();
    // A failed finish keeps the upload open, so the service can resend pieces and end again. The
    // default case covers LengthMismatch.
    switch (upload_.finish(length, crc, path.constData())) {
        case CloudUpload::Result::Ok:
            return okFileReply("sendFileEnd");
        case CloudUpload::Result::CrcMismatch:
            return CloudText::errorReply("sendFileEnd", 334, "CRC32 mismatch.");
        case CloudUpload::Result::WriteFailed:
            return CloudText::errorReply("sendFileEnd", 320, "file create failed.");
        default:
            return CloudText::errorReply("sendFileEnd", 332, "File length mismatch.");
    }
}

std::string message_deal_4g::sendFileCancel(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "sendFileCancel");
    // Needs only a matching file ID; it also answers 200 when no upload is open.
    if (!fileIdMatches(r)) return CloudText::errorReply("sendFileCancel", 330, kInvalidFileId);
    upload_.cancel();
    return okFileReply("sendFileCancel");
}

std::string message_deal_4g::recvFile(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "recvFile");
    const std::string* name = r.find("filename");
    QByteArray data;
    if (!name || *name != kCaFileName || !readCaFile(data))
        return CloudText::errorReply("recvFile", 334, "File not exist.");
    // fileLen is the size as read now; recvFileData and recvFileEnd read the file again instead of
    // keeping this copy.
    return format("recvFile 200  fileID:%d fileLen:%d\r\n", kFileId, data.size());
}

std::string message_deal_4g::recvFileData(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "recvFileData");
    if (!fileIdMatches(r)) return CloudText::errorReply("recvFileData", 330, kInvalidFileId);
    QByteArray data;
    readCaFile(data);
    uint32_t offset = 0, wanted = 0;
    const std::string* o = r.find("offset");
    const std::string* c = r.find("extlength");
    // offset may equal the size, which gives an empty piece.
    bool offsetOk =
        o && CloudText::toNumber(*o, UINT32_MAX, offset) && offset <= uint32_t(data.size());
    if (!offsetOk)
        return CloudText::errorReply(
            "recvFileData", 331,
            format("Value of offset(%u) exceeds the file length(%d)", offset, data.size()));
    // A missing or unparsable extlength means a full piece.
    if (!c || !CloudText::toNumber(*c, UINT32_MAX, wanted)) wanted = CloudUpload::kMaxPiece;
    // For a 3000-byte file, offset 2500 and wanted 1499, the piece is 500 bytes.
    uint32_t count =
        std::min({wanted, uint32_t(CloudUpload::kMaxPiece), uint32_t(data.size()) - offset});
    std::string reply =
        format("recvFileData 200 fileID:%d offset:%u extLength:%u\r\n", kFileId, offset, count);
    // The header line is followed by the raw bytes; message_deal_4G cuts the whole reply to
    // kMaxReply.
    return reply + std::string(data.constData() + offset, count);
}

std::string message_deal_4g::recvFileEnd(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "recvFileEnd");
    if (!fileIdMatches(r)) return CloudText::errorReply("recvFileEnd", 330, kInvalidFileId);
    QByteArray data;
    readCaFile(data);
    uint32_t length = 0, crc = 0;
    const std::string* l = r.find("filelen");
    const std::string* c = r.find("crc32");
    // The length must equal the size of the file as read now, or the answer is 333.
    if (!l || !CloudText::toNumber(*l, UINT32_MAX, length) || length != uint32_t(data.size()))
        return CloudText::errorReply("recvFileEnd", 333, "File length mismatch.");
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    // The CRC is given in hex and must match the CRC-32 of the whole stored file; this command
    // checks only and changes nothing.
    if (!c || !CloudText::toHex32(*c, crc) || crc != cloudCrc32(bytes, size_t(data.size())))
        return CloudText::errorReply("recvFileEnd", 334, "CRC32 mismatch.");
    return okFileReply("recvFileEnd");
}

std::string message_deal_4g::recvFileCancel(Text text) {
    CloudText::Request r = CloudText::parse(text.data, text.length, "recvFileCancel");
    // There is no download state to drop, so only the file ID is checked.
    if (!fileIdMatches(r))
        return CloudText::errorReply("recvFileCancel", 330, "File ID is invalid.");
    return okFileReply("recvFileCancel");
}

std::string message_deal_4g::verifyCA(Text text) {
    CloudText::Request r =
        CloudText::parse(text.data, text.length, "verifyCA", CloudText::kLongValueLimit);
    const std::string* challenge = r.find("verifystr");
    QByteArray ca;
    if (!challenge || challenge->empty() || !readCaFile(ca) || ca.isEmpty())
        return CloudText::errorReply("verifyCA", 360, "Not find CA file.");
    // Proves the stored certificate: a digest of it and the service's challenge.
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The certificate bytes are hashed first and the challenge after them; toHex gives 32
    // lower-case hex characters.
    hash.addData(ca);
    hash.addData(challenge->data(), static_cast<int>(challenge->size()));
    return "verifyCA 200 verifyCode:" + hash.result().toHex().toStdString() + "\r\n";
}
