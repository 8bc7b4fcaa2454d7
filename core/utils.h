#pragma once
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <cstddef>
#include <cstdint>

class Utils {
public:
    // XOR of `length` bytes: the control protocol's check byte.
    static uint8_t BCC(const uint8_t* data, size_t length);
    // Table-driven CRC-32 (reflected 0xEDB88320), initial value 0, no final inversion.
    static uint32_t calcCRC32(const uint8_t* data, size_t length);
    // Runs a shell command through the board's runner, one at a time.
    // 0 when the exit status is 0, else 255; the raw status goes to `status`.
    static int system_mutex(const QString& command, int* status = nullptr);
    static int usleep_mutex(uint32_t microseconds);
    // Ticks elapsed since `start`, allowing for one wrap of G_timeTicks.
    static uint32_t getTimeSpace(uint32_t start);
    // Raw flash partition access ("/dev/mtd8"). Erase: 0 or 8; write: 0 or 1.
    static int non_region_erase(const QString& device, uint32_t offset, uint32_t length,
                                int unlock);
    static int non_region_write(const QString& device, const uint8_t* data, uint32_t length,
                                uint32_t offset);
    // Copies the network and service settings of the settings file into the globals.
    static void getIPAddress();
    // Gives the Ethernet port the stored address, mask and gateway (board shell).
    static void initIPAddress();

    static QMutex _system_mutex;
    static QMutex _usleep_mutex;
    static QMutex _spi_mutex;
    static QMutex _c331_bnk_mutex;
    static QMutex _file_deal_mutex;
    static QMutex _test_signal_mutex;
    static QMutex _fpga_multicast_mutex;
    static QMutex _led_para_init_mutex;
    // Signalled, under _led_para_init_mutex, when g_set_led_para moves.
    static QWaitCondition _led_para_changed;
    static QMutex _source_init_mutex;
    static QMutex _check_nosig_mutex;
    static QMutex _source_hdminfo_mutex;
};
