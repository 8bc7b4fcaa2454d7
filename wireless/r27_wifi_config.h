#pragma once
#include <netinet/in.h>
#include <pthread.h>

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "wireless/wifi_files.h"
#include "wireless/wifi_settings_store.h"

// The WiFi module working as an access point: a thread brings the access
// point up step by step and restarts or stops it on request, the daemons'
// files are made from the settings, and the PC tool reads and changes the
// settings with "AT+" texts over the WiFi module's UDP socket.
class R27_WIFI_CONFIG {
public:
    // Bring-up states: one shell step each.
    enum State { kAddressNotSet = 0, kAddressSet = 1, kDhcpStarted = 2, kHostapdStarted = 3 };
    // Restart and stop requests.
    enum ResetFlag { kNoRequest = 0, kRestartRequested = 1, kRestartDone = 2, kStopRequested = 3 };

    static constexpr uint32_t kStartUpTicks = 100;  // one bring-up step a second at most
    static constexpr uint32_t kResetTicks = 300;    // requests looked at every 3 s
    static constexpr size_t kMaxCommandLength = 256;

    struct Hooks {
        // Whether the access point is switched off (image byte); default: the live image.
        std::function<bool()> switchedOff;
        // Sends a reply to the peer a command came from; default: none is sent.
        std::function<void(const QByteArray& reply, const sockaddr_in& peer)> send;
    };

    static R27_WIFI_CONFIG* pInstance();
    static R27_WIFI_CONFIG* p_wifi;

    explicit R27_WIFI_CONFIG(Hooks hooks = Hooks());
    ~R27_WIFI_CONFIG();
    R27_WIFI_CONFIG(const R27_WIFI_CONFIG&) = delete;
    R27_WIFI_CONFIG& operator=(const R27_WIFI_CONFIG&) = delete;

    // Where replies go (the UDP link's WiFi socket); set before commands arrive.
    void setReplySender(std::function<void(const QByteArray& reply, const sockaddr_in& peer)> send);
    // Takes the access point address, writes the daemons' files from the
    // settings, fills the device information's WiFi block from now on and
    // starts the thread. 0, or 255 when the thread could not start.
    int initialize();
    // Ends the thread. The device never does; tests do.
    void stop();
    static void* WiFi_Start_Thread(void* arg);

    // One bring-up step (only while switched on).
    void wifi_ap_start_up();
    // Serves a restart or stop request, or the switch-off.
    void wifi_reset();
    // Asks for a restart (from the panel and the AT commands).
    void set_wifi_reset_flag();
    // Asks for the daemons to be stopped.
    void set_wifi_stop_flag();

    bool wifi_ap_config_file_create();
    bool wifi_ap_udhcpd_config_file_create();
    WifiSettings wifi_config_file_read() const;
    // A value about the WiFi interfaces (NetworkInfo::What), "ERR" when there is none.
    std::string get_network_info(int what);

    // A datagram from the WiFi socket; the reply goes back to `peer`.
    void wifi_AT_cmd_manage(const unsigned char* text, int length, const sockaddr_in& peer);
    // The reply to one command text (empty: none is sent).
    QByteArray answer(const QByteArray& text);

    // Bytes 217-377 of the device information answer.
    void fillDeviceInfo(uint8_t* block);

    // The thread's timed duties once: a bring-up step and a request check
    // when their time has come.
    void runDueDuties();

    int state() const { return apState_; }
    int resetFlag() const { return resetFlag_; }
    QString apAddress() const;

private:
    void run();
    bool switchedOff() const;
    void shell(const QString& command);
    void killDaemons();
    // Each daemon file whose text changed; one "sync" when one was written.
    bool writeFiles(const WifiSettings& settings);
    // Stores new settings and writes their files; the access point restarts.
    WifiSettingsStore::Result writeSettings(const WifiSettings& settings);
    // The reply to settings taken by the store.
    QByteArray reply(const char* command, WifiSettingsStore::Result result);
    // The settings the files are made from at start (WifiSettings::keptFrom),
    // stored when the settings file did not hold them all.
    WifiSettings settingsAtStart();
    QByteArray checkData();
    QByteArray setData(const QList<QByteArray>& fields);
    QByteArray restore();

    Hooks hooks_;
    WifiSettingsStore settings_;
    mutable std::mutex mutex_;  // the address, and one step or request at a time
    QString apAddress_;
    std::atomic<int> apState_{kAddressNotSet};
    std::atomic<int> resetFlag_{kNoRequest};
    std::atomic<uint32_t> apStamp_{0};
    std::atomic<uint32_t> resetStamp_{0};
    std::mutex waitMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool running_ = false;
    bool fillsDeviceInfo_ = false;
    pthread_t thread_{};
};
