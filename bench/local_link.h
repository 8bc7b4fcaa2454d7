#pragma once
#include <QTemporaryDir>
#include <memory>
#include <mutex>

#include "core/global.h"
#include "core/paths.h"
#include "hal/sim/sim_board.h"
#include "transport/network_manage.h"

// The TCP control link of the application, in this process, on a free
// loopback port, over a simulated board in a temporary root. The measured
// requests are local, so the pass-through side does nothing.
class LocalLink {
public:
    LocalLink() {
        g_debugSwitch = 0;
        Paths::setRoot(dir_.path());
        hal::setBoard(std::make_unique<hal::sim::SimBoard>(hal::sim::BoardConfig::builtIn(),
                                                           (dir_.path() + "/sim").toStdString()));
        net_ = std::make_unique<networkManage>(options(), card_);
        net_->initialize();
    }
    uint16_t port() const { return net_->port(); }
    // The pass-through side, for other links of the same process.
    PassThroughPort& passThrough() { return card_; }

private:
    class NoCard : public PassThroughPort {
    public:
        void lock() override { m_.lock(); }
        void unlock() override { m_.unlock(); }
        bool answerReady() override { return false; }
        void clearAnswerReady() override {}
        bool handOver(const uint8_t*, size_t) override { return true; }
        void service() override {}
        void setAnswerSink(int, AnswerSink) override {}

    private:
        std::mutex m_;
    };
    static networkManage::Options options() {
        networkManage::Options o;
        o.listenAddress = "127.0.0.1";
        o.port = 0;
        return o;
    }

    QTemporaryDir dir_;
    NoCard card_;
    std::unique_ptr<networkManage> net_;
};
