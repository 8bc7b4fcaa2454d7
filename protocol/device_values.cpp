/*
 * Builds the 4 KiB device-value image from fixed identity bytes, unit 0's state, the cloud
 * property block and the cloud settings. The array starts zeroed, so every offset not set here
 * reads 0.
 */
#include "protocol/device_values.h"

#include <QByteArray>
#include <algorithm>

#include "core/global.h"
#include "core/kelrampara.h"
#include "ledout/fpga_manage.h"
#include "protocol/cloud_property.h"

namespace {

// Offset and value pairs written into the image as they stand.
constexpr uint8_t kFixed[][2] = {
    {0x01, 1},    {0x02, 0}, {0x03, 1},    {0x04, 0x52}, {0x05, 0x8D}, {0x06, 0x3C}, {0x07, 11},
    {0x08, 6},    {0x11, 8}, {0x12, 0x52}, {0x13, 0x8D}, {0x14, 2},    {0x15, 0x24}, {0x16, 7},
    {0x17, 0x28}, {0x18, 0}, {0x19, 11},   {0x29, 0x3C}, {0x2A, 11},   {0x2B, 11},   {0x42, 12},
};

// Puts a text with its length byte in front (at most 255 bytes of it); 0
// when it does not fit before `end`.
size_t putText(uint8_t* at, const uint8_t* end, const QString& text) {
    // Texts are cut to 255 bytes so their length fits the single length byte.
    QByteArray bytes = text.toUtf8().left(255);
    size_t need = bytes.size() + 1;
    // A text that would run past end is left out whole and 0 returned, so the caller's position
    // does not move.
    if (at + need > end) return 0;
    *at++ = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), at);
    return need;
}

void putCloudBlock(uint8_t* v, uint8_t* end) {
    uint8_t* at = v + 0x84;
    // The block starts at 0x84, just after the canvas size; a skipped text adds nothing, so later
    // fields follow straight on, and if the port does not fit the rest is dropped.
    at += putText(at, end, g_eMov_cloudserverip);
    uint16_t port = static_cast<uint16_t>(g_eMov_cloudserverport.load());
    if (at + 2 > end) return;
    *at++ = port & 0xFF;
    *at++ = port >> 8;
    at += putText(at, end, g_eMov_clouduserid);
    putText(at, end, g_eMov_controllername);
}

}  // namespace

std::array<uint8_t, DeviceValues::kSize> DeviceValues::build() {
    std::array<uint8_t, kSize> v{};
    fpga_manage* f = fpga_manage::pInstance();
    const auto* regs = f->MCU_REG_func[0];
    uint8_t cloud[kCloudPropertySize];
    // A nonzero result means no block exists; cloud still holds the copy of g_4G_property either
    // way.
    bool noCloudBlock = CloudProperty::rebuildInto(cloud) != 0;
    bool cardUp = f->unitReady(0) && f->power_up_step[0] == fpga_manage::kBringUpDone;
    // 0xAA only when there is no cloud block and unit 0 is ready with its bring-up done.
    v[0x00] = noCloudBlock && cardUp ? 0xAA : 0;
    for (const auto& e : kFixed) v[e[0]] = e[1];
    v[0x09] = g_eMov_cloud;
    v[0x10] = g_update_status;
    uint32_t stamp = G_timeTicks / 20;
    // The tick count over 20, little-endian.
    for (int i = 0; i < 4; ++i) v[0x1C + i] = (stamp >> (8 * i)) & 0xFF;
    // Register bytes 31 down to 28, reversed.
    for (int i = 0; i < 4; ++i) v[0x2C + i] = regs[31 - i];
    // Bit 1 of firmware_state, shown at both 0x3F and 0x40.
    uint8_t updating = (f->firmware_state >> 1) & 1;
    v[0x3F] = v[0x40] = updating;
    v[0x41] = f->rcv_recovery_state;
    std::copy_n(cloud + 25, 12, v.begin() + 0x43);
    std::copy_n(cloud + 68, 4, v.begin() + 0x65);
    v[0x69] = cloud[127];
    v[0x6A] = cloud[126];
    for (int i = 0; i < 16; ++i) v[0x6B + i] = f->port_status[i];
    uint16_t ports = f->port_status_word;
    // The port-status word appears twice, low byte first.
    v[0x7C] = v[0x7E] = ports & 0xFF;
    v[0x7D] = v[0x7F] = ports >> 8;
    const KelRamPara* ram = KelRamPara::pInstance();
    const uint32_t ledWidth = ram->get(ImageMap::kLedWidth);
    const uint32_t ledHeight = ram->get(ImageMap::kLedHeight);
    // The canvas size is big-endian, unlike the stamp: a width of 1920 gives 0x07 then 0x80.
    v[0x80] = static_cast<uint8_t>(ledWidth >> 8);
    v[0x81] = ledWidth & 0xFF;
    v[0x82] = static_cast<uint8_t>(ledHeight >> 8);
    v[0x83] = ledHeight & 0xFF;
    putCloudBlock(v.data(), v.data() + kSize);
    return v;
}
