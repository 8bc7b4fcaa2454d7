/*
 * Runs the WiFi access point on wlan0. initialize writes the hostapd and udhcpd files again from
 * the settings, makes this object supply the access point's device-information block, and starts a
 * worker thread. The thread sleeps until the earliest duty is due. Its duties are a pending
 * settings write, one bring-up step per kStartUpTicks (address, then udhcpd, then hostapd) and a
 * reset check per kResetTicks. The reset check kills the daemons that were started and, once the
 * access point is on again, rewinds bring-up to the address step. mutex_ serializes the shell
 * steps and apAddress_; waitMutex_ guards the thread's start and stop.
 */
#include "wireless/r27_wifi_config.h"

#include <QMutexLocker>
#include <chrono>

#include "core/atomic_file.h"
#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "core/shell_arg.h"
#include "core/utils.h"
#include "hal/board.h"
#include "protocol/device_info.h"
#include "wireless/network_info.h"

R27_WIFI_CONFIG* R27_WIFI_CONFIG::p_wifi = nullptr;

namespace {

QString mapped(const char* path) { return shellArg(Paths::map(path)); }

}  // namespace

R27_WIFI_CONFIG* R27_WIFI_CONFIG::pInstance() {
    // Created on first call with default hooks and never deleted here.
    if (!p_wifi) p_wifi = new R27_WIFI_CONFIG();
    return p_wifi;
}

R27_WIFI_CONFIG::R27_WIFI_CONFIG(Hooks hooks)
    : hooks_(std::move(hooks)),
      settings_([this](const WifiSettings& s) { return writeSettings(s); }) {
    if (!hooks_.switchedOff)
        hooks_.switchedOff = [] { return KelRamPara::pInstance()->get(ImageMap::kWifiOff) == 1; };
    if (!hooks_.send)
        hooks_.send = [](const QByteArray&, const sockaddr_in&) {
            debugPrint("wifi: no link for the reply\n");
        };
    apAddress_ = g_str_wifi_ip;
}

R27_WIFI_CONFIG::~R27_WIFI_CONFIG() {
    stop();
    if (fillsDeviceInfo_) DeviceInfo::setWirelessBlock(nullptr);
}

void R27_WIFI_CONFIG::setReplySender(
    std::function<void(const QByteArray& reply, const sockaddr_in& peer)> send) {
    if (send) hooks_.send = std::move(send);
}

int R27_WIFI_CONFIG::initialize() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The address is read again here, so a change made after construction is picked up.
        apAddress_ = g_str_wifi_ip;
    }
    // The settings are what counts: the files are made again from them.
    writeFiles(settingsAtStart());
    // Both stamps restart here, so the first bring-up step runs only after kStartUpTicks.
    apStamp_ = G_timeTicks.load();
    resetStamp_ = G_timeTicks.load();
    // From now on the device information carries the access point's block.
    DeviceInfo::setWirelessBlock([this](uint8_t* block) { fillDeviceInfo(block); });
    fillsDeviceInfo_ = true;
    std::lock_guard<std::mutex> lock(waitMutex_);
    // A second call starts no new thread but still rewrites the files and registers the callback
    // again.
    if (running_) return 0;
    stopping_ = false;
    if (::pthread_create(&thread_, nullptr, &R27_WIFI_CONFIG::WiFi_Start_Thread, this) != 0) {
        debugPrint("create wifi thread failed\n");
        writeLogMsg(1, "create wifi thread failed");
        return 255;
    }
    running_ = true;
    return 0;
}

WifiSettings R27_WIFI_CONFIG::settingsAtStart() {
    // Stored settings win. Otherwise the existing hostapd file is parsed before writeFiles
    // replaces it.
    if (WifiSettings::allStored()) return WifiSettings::stored();
    // Read before it is made again: it may hold the only copy of the network.
    const QString path = Paths::map(WifiFiles::kHostapdPath);
    QByteArray text;
    const bool found = AtomicFile::read(path, text, WifiFiles::kHostapdMaxBytes);
    const WifiSettings settings = WifiSettings::keptFrom(text);
    // The settings are returned and used even when storing them failed.
    if (!settings.store())
        writeLogMsg(1, "wifi: the access point settings could not be stored");
    else if (found)
        writeLogMsg(3, "wifi: the access point settings of " + path + " kept where acceptable");
    return settings;
}

void R27_WIFI_CONFIG::stop() {
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        if (!running_) return;
        // stopping_ is set under waitMutex_ before the notify, so the wait predicate in run cannot
        // miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    ::pthread_join(thread_, nullptr);
    std::lock_guard<std::mutex> lock(waitMutex_);
    running_ = false;
}

void* R27_WIFI_CONFIG::WiFi_Start_Thread(void* arg) {
    if (auto* wifi = static_cast<R27_WIFI_CONFIG*>(arg)) wifi->run();
    return nullptr;
}

void R27_WIFI_CONFIG::run() {
    std::unique_lock<std::mutex> lock(waitMutex_);
    while (!stopping_) {
        lock.unlock();
        runDueDuties();
        // Asleep until the earliest duty is due.
        const uint32_t sinceStep = Utils::getTimeSpace(apStamp_);
        const uint32_t sinceReset = Utils::getTimeSpace(resetStamp_);
        // A duty is due once more than its period has passed. With a period of 10 and 4 ticks
        // gone, the wait is 7 ticks; an overdue duty waits 1 tick.
        const uint32_t toStep = sinceStep > kStartUpTicks ? 1 : kStartUpTicks + 1 - sinceStep;
        const uint32_t toReset = sinceReset > kResetTicks ? 1 : kResetTicks + 1 - sinceReset;
        uint32_t next = std::min(toStep, toReset);
        // A zero from writeDue leaves the wait as it is.
        if (const uint32_t toWrite = settings_.writeDue()) next = std::min(next, toWrite);
        const auto wait = std::chrono::milliseconds(next * TickClock::kTickMs);
        lock.lock();
        // The predicate ends the wait early on stop.
        wake_.wait_for(lock, wait, [this] { return stopping_; });
    }
}

void R27_WIFI_CONFIG::runDueDuties() {
    settings_.writeDue();
    if (Utils::getTimeSpace(apStamp_) > kStartUpTicks) {
        wifi_ap_start_up();
        apStamp_ = G_timeTicks.load();
    }
    if (Utils::getTimeSpace(resetStamp_) > kResetTicks) {
        wifi_reset();
        resetStamp_ = G_timeTicks.load();
    }
}

bool R27_WIFI_CONFIG::switchedOff() const { return hooks_.switchedOff(); }

QString R27_WIFI_CONFIG::apAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return apAddress_;
}

void R27_WIFI_CONFIG::shell(const QString& command) { Utils::system_mutex(command); }

void R27_WIFI_CONFIG::wifi_ap_start_up() {
    // While switched off, no step runs and apState_ stays where it was.
    if (switchedOff()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // One step per call, so bring-up takes three periods; after kHostapdStarted nothing happens
    // until wifi_reset rewinds the state.
    switch (apState_.load()) {
        case kAddressNotSet:
            shell(QString("ifconfig wlan0 %1").arg(shellArg(apAddress_)));
            apState_ = kAddressSet;
            break;
        case kAddressSet:
            shell(QString("udhcpd -fS %1 &").arg(mapped(WifiFiles::kUdhcpdPath)));
            apState_ = kDhcpStarted;
            break;
        case kDhcpStarted:
            shell(QString("/usr/bin/hostapd %1 -B").arg(mapped(WifiFiles::kHostapdPath)));
            apState_ = kHostapdStarted;
            break;
        default:
            break;
    }
}

// Each daemon that was started is stopped, so that a restart never leaves
// a second one running.
void R27_WIFI_CONFIG::killDaemons() {
    // These comparisons rely on the enum's order of states.
    if (apState_ >= kHostapdStarted)
        shell(QString("kill -9 `pidof /usr/bin/hostapd %1`").arg(mapped(WifiFiles::kHostapdPath)));
    if (apState_ >= kDhcpStarted)
        shell(QString("kill -9 `pidof /usr/sbin/udhcpd  %1`").arg(mapped(WifiFiles::kUdhcpdPath)));
}

void R27_WIFI_CONFIG::wifi_reset() {
    const bool off = switchedOff();
    std::lock_guard<std::mutex> lock(mutex_);
    const int flag = resetFlag_;
    // A restart or stop request, or being switched off, kills the daemons and marks the reset
    // done. At the next check, once the access point is on, bring-up starts again from the
    // address, so even a stop is followed by a fresh bring-up one reset period later.
    if (flag == kRestartRequested || (off && flag != kRestartDone)) {
        killDaemons();
        resetFlag_ = kRestartDone;
    } else if (flag == kStopRequested) {
        killDaemons();
        resetFlag_ = kRestartDone;
    } else if (!off && flag == kRestartDone) {
        // Back on, or restarted: the next bring-up begins with the address.
        resetFlag_ = kNoRequest;
        apState_ = kAddressNotSet;
    }
}

void R27_WIFI_CONFIG::set_wifi_reset_flag() {
    resetFlag_ = kRestartRequested;
    // The stamp restarts, so the request is handled kResetTicks later, not at once.
    resetStamp_ = G_timeTicks.load();
}

void R27_WIFI_CONFIG::set_wifi_stop_flag() {
    resetFlag_ = kStopRequested;
    resetStamp_ = G_timeTicks.load();
}

bool R27_WIFI_CONFIG::wifi_ap_config_file_create() {
    const QByteArray text = WifiFiles::hostapdFile(WifiSettings::stored());
    const bool ok = AtomicFile::write(Paths::map(WifiFiles::kHostapdPath), text);
    shell("sync");
    return ok;
}

bool R27_WIFI_CONFIG::wifi_ap_udhcpd_config_file_create() {
    const bool ok =
        AtomicFile::write(Paths::map(WifiFiles::kUdhcpdPath), WifiFiles::udhcpdFile(apAddress()));
    shell("sync");
    return ok;
}

bool R27_WIFI_CONFIG::writeFiles(const WifiSettings& settings) {
    bool wrote = false;
    auto writeIfChanged = [&wrote](const char* path, const QByteArray& text) {
        const QString mappedPath = Paths::map(path);
        QByteArray now;
        // A read limit one byte above the new text keeps a longer existing file from matching.
        if (AtomicFile::read(mappedPath, now, text.size() + 1) && now == text) return true;
        wrote = true;
        return AtomicFile::write(mappedPath, text);
    };
    // Both files are attempted even when the first one fails.
    const bool ap = writeIfChanged(WifiFiles::kHostapdPath, WifiFiles::hostapdFile(settings));
    const bool dhcp = writeIfChanged(WifiFiles::kUdhcpdPath, WifiFiles::udhcpdFile(apAddress()));
    // sync runs only when a file was written.
    if (wrote) shell("sync");
    return ap && dhcp;
}

WifiSettingsStore::Result R27_WIFI_CONFIG::writeSettings(const WifiSettings& settings) {
    if (!settings.store()) {
        writeLogMsg(1, "wifi: the new access point settings could not be stored");
        return WifiSettingsStore::Result::StoreFailed;
    }
    // The settings are already stored when writing the files fails, and a restart is asked for
    // only on full success.
    if (!writeFiles(settings)) return WifiSettingsStore::Result::FileFailed;
    writeLogMsg(3, "wifi: access point settings changed");
    set_wifi_reset_flag();
    return WifiSettingsStore::Result::Written;
}

QByteArray R27_WIFI_CONFIG::reply(const char* command, WifiSettingsStore::Result result) {
    using R = WifiSettingsStore::Result;
    switch (result) {
        case R::StoreFailed:
            return QByteArray("ERR+") + command + "=STORE";
        case R::FileFailed:
            return QByteArray("ERR+") + command + "=FILE";
        case R::Unchanged:
            // An unchanged request still restarts the access point.
            set_wifi_reset_flag();  // asked for: the access point restarts all the same
            break;
        default:
            break;
    }
    return QByteArray("OK+") + command;
}

WifiSettings R27_WIFI_CONFIG::wifi_config_file_read() const { return settings_.current(); }

std::string R27_WIFI_CONFIG::get_network_info(int what) {
    const char* command = NetworkInfo::command(what);
    std::string line;
    bool got = false;
    // An unknown `what` gives an empty command, and then "ERR" without running a shell.
    if (*command) {
        QMutexLocker lock(&Utils::_system_mutex);
        got = hal::board().shell().firstLine(command, line);
    }
    if (!got) return "ERR";
    const std::string value = NetworkInfo::cut(what, line);
    // "ERR" also covers a line that holds no value.
    return value.empty() ? "ERR" : value;
}
