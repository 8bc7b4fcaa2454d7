/*
 * Watches the board's hot-plug events on one thread and turns each into UsbCode signals. pInstance
 * creates the watcher and calls initialize, which opens the hot-plug source and starts the thread.
 * run repeats recvData until stop sets stopping_ and writes the eventfd, which also wakes a
 * blocked poll. recvData drains every ready event through handle, which asks usbEventCodes for the
 * codes and emits sig_usb_update once per code.
 */
#include "transport/usb_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/paths.h"
#include "hal/board.h"

namespace {

// The USB storage driver's folder: it is there once the driver has a stick.
bool storageDriverPresent() { return QFileInfo::exists(Paths::map("/proc/scsi/usb-storage")); }

}  // namespace

UsbServer* UsbServer::p_UsbServer = nullptr;

UsbServer* UsbServer::pInstance() {
    if (!p_UsbServer) {
        p_UsbServer = new UsbServer();
        p_UsbServer->initialize();
    }
    return p_UsbServer;
}

// The stop eventfd is made before initialize; if it could not be made (-1), initialize opens the
// source but returns 255 without starting a thread.
UsbServer::UsbServer() : stopFd_(::eventfd(0, EFD_CLOEXEC)) {}

UsbServer::~UsbServer() {
    stop();
    if (stopFd_ >= 0) ::close(stopFd_);
}

int UsbServer::initialize() {
    // A second call while running starts no second thread.
    if (running_) return 0;
    source_ = hal::board().openHotplug();
    if (!source_ || !source_->open()) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        debugPrint("UsbServer  bind error:%s\n", why.toLocal8Bit().constData());
        writeLogMsg(1, "UsbServer bind error:" + why);
        source_.reset();
        return 255;
    }
    // The thread starts only after source_ is open, because recvData uses source_->fd() from its
    // first pass.
    if (stopFd_ < 0 || ::pthread_create(&thread_, nullptr, &UsbServer::acceptThread, this) != 0) {
        debugPrint("UsbServer create accept thread failed\n");
        writeLogMsg(1, "UsbServer create accept thread failed");
        return 255;
    }
    running_ = true;
    return 0;
}

void UsbServer::stop() {
    if (!running_) return;
    // stopping_ is set before the write, so the woken thread sees it and leaves run's loop; the
    // join then waits for that exit.
    stopping_ = true;
    const uint64_t one = 1;
    // Cannot fail short of a full counter, which one write never reaches.
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    ::pthread_join(thread_, nullptr);
    running_ = false;
}

int UsbServer::usb_signal(int code) {
    emit sig_usb_update(code);
    return 1;
}

void* UsbServer::acceptThread(void* arg) {
    pthread_setname_np(pthread_self(), "usb-watch");
    static_cast<UsbServer*>(arg)->run();
    return nullptr;
}

void UsbServer::run() {
    while (!stopping_) recvData();
}

void UsbServer::recvData() {
    // Both descriptors are waited on with no timeout. The eventfd is never read, so once stop has
    // written it every later poll returns at once.
    pollfd fds[2] = {{source_->fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
        if (errno == EINTR) return;
        debugPrint("UsbServer select error:%s\n", std::strerror(errno));
        pauseAfterFault();
        return;
    }
    std::string event;
    bool any = false;
    // Reads until readEvent reports no more, checking stopping_ between events so that a stop ends
    // the drain early.
    while (!stopping_ && source_->readEvent(event)) {
        any = true;
        handle(event);
    }
    // Only a pass that read nothing while the source reports an error, hang-up or invalid
    // descriptor counts as a fault, which avoids a tight loop.
    if (!any && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) pauseAfterFault();
}

// A fault that lasts would wake the loop at once for ever: look again a
// second later (or stop).
void UsbServer::pauseAfterFault() {
    pollfd stop{stopFd_, POLLIN, 0};
    ::poll(&stop, 1, 1000);
}

void UsbServer::handle(const std::string& event) {
    // The file check is passed as a function so it runs only for a first-disk partition event.
    for (int code : usbEventCodes(event, storageDriverPresent)) {
        if (code == UsbCode::StorageReady) debugPrint("\n usb have mound ok ");
        usb_signal(code);
    }
}
