#pragma once
#include <pthread.h>

#include <QObject>
#include <atomic>
#include <memory>
#include <string>

#include "hal/hotplug_source.h"
#include "transport/usb_event.h"

// Tells the panel when a USB device comes or goes and when a stick's
// partition is there (UsbCode): its thread sleeps on the board's hot-plug
// events and emits sig_usb_update for each code, which start-up queues to
// SyncUpdate::para_sync in the GUI thread. The thread does nothing else.
class UsbServer : public QObject {
    Q_OBJECT
public:
    // The process's watcher, created and started on first use.
    static UsbServer* pInstance();
    static UsbServer* p_UsbServer;

    UsbServer();
    // Stops the thread. The device never does; tests do.
    ~UsbServer() override;
    UsbServer(const UsbServer&) = delete;
    UsbServer& operator=(const UsbServer&) = delete;

    // Opens the board's hot-plug events and starts the thread; 255 (printed
    // and logged) when either cannot be done.
    int initialize();
    void stop();
    // Emits sig_usb_update(code); 1.
    int usb_signal(int code);
    static void* acceptThread(void* arg);

signals:
    void sig_usb_update(int code);

private:
    void run();
    // Sleeps until events arrive and hands each on.
    void recvData();
    void handle(const std::string& event);
    void pauseAfterFault();

    std::unique_ptr<hal::HotplugSource> source_;
    int stopFd_ = -1;
    std::atomic<bool> stopping_{false};
    pthread_t thread_{};
    bool running_ = false;
};
