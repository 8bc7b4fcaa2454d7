#pragma once
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "ledout/rcv_recovery.h"

class fpga_manage;

// Progress of the receiving-card recovery jobs, 0-100, for the page's ring:
// emitted from the manager thread, received in the GUI thread (queued).
class RcvRecoveryReport : public QObject {
    Q_OBJECT
public:
    static RcvRecoveryReport* instance();
    void progress(int percent) { emit sig_qround_bar_update(percent); }
signals:
    void sig_qround_bar_update(int percent);
};

// The check-and-recovery job of the sending-card manager (job kinds 5 check,
// 6 recovery, 2 smart-mapping load). The check asks every card the package
// describes for its identity and lists the cards whose answer differs; the
// recovery replays those cards' recorded operations and checks again; the
// load replays a smart-mapping package's operations to every card. One
// step per manager cycle; the phase is byte 1 of g_send_para.
class RcvRecoveryJob {
public:
    enum Mode { Check = 0, Recovery = 1, Load = 2 };
    // Job kinds of g_send_para byte 0.
    static constexpr uint8_t kLoadKind = 2;
    static constexpr uint8_t kCheckKind = 5;
    static constexpr uint8_t kRecoveryKind = 6;
    // The state device value 0x41 reports.
    enum State : uint8_t {
        Idle = 0,  // nothing to update, or no check yet
        Checking = 1,
        Recovering = 2,
        Loading = 3,
        NeedUpdate = 4,  // the last check listed cards that need the recovery
        Failed = 5,      // the last job stopped on a package fault
    };
    // Bound of a card's identity answer, in ticks.
    static constexpr uint32_t kIdentityTicks = 100;

    struct Item {
        int screen = 0;
        int net = 0;   // port record index
        int port = 0;  // output port 0-11
        int card = 0;
        uint16_t id = 0;        // identity the package holds
        uint16_t answered = 0;  // what the card answered (255 blank)
    };

    explicit RcvRecoveryJob(fpga_manage& manager) : m_(manager) {}

    // Asks for job kind 5, 6 or 2 (any thread); false while one is asked for
    // or runs. The load takes the package `smartPath` (a mapped path, see
    // rcvRecovery::packagePath). The manager thread takes the request on its
    // next cycle (takeRequest) and drops it when another receiving-card job runs.
    bool start(uint8_t kind, const QString& smartPath = QString());
    void takeRequest();
    void deal(int mode);
    // The kind asked for or running, 0 none (any thread).
    uint8_t busy() const { return busy_; }
    // The last identity a card answered (255 blank), 65535 before any.
    uint16_t lastAnswer() const { return answered_; }
    // A card's identity answer, from the search handler (whichever thread
    // serviced the interrupt).
    void noteIdentity(uint8_t identity) { identity_ = identity; }

    QVector<Item> items() const;
    // Forgets the last check and any request (a new board, as in tests).
    void forget();
    rcvRecovery& store() { return store_; }
    // The mapped path of the recovery package.
    static QString recoveryPackagePath();

private:
    void end(uint8_t state, const char* message = nullptr);
    void fail(const char* message);
    void report(int percent);
    bool askIdentity(int port, int card);
    bool nextCard();

    fpga_manage& m_;
    rcvRecovery store_;
    QString path_;
    QString smartPath_;
    int mode_ = 0;
    bool verifying_ = false;  // the check that follows a recovery
    int screen_ = 0;
    int net_ = 0;
    int card_ = 0;
    int cardsOnPort_ = 0;
    int item_ = 0;
    int record_ = 0;
    int loadPort_ = 0;
    uint32_t time_ = 0;
    int lastPercent_ = -1;
    QVector<Item> found_;
    std::atomic<uint8_t> requested_{0};
    std::atomic<uint8_t> busy_{0};
    std::atomic<uint16_t> answered_{0xFFFF};
    std::atomic<uint16_t> identity_{0xFFFF};  // of the card last asked
    mutable std::mutex itemsMutex_;           // items_ and smartPath_: the page's side
    QVector<Item> items_;
};
