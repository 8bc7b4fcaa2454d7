/*
 * EventPipe pairs a bounded deque with a non-blocking pipe that holds one byte per queued event.
 * Its read end is therefore readable exactly while events wait, and the application can poll it
 * like a device. The board pushes events, and SimKnob and SimHotplug pop them from the EventPipe
 * they share with it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "hal/sim/sim_devices.h"

namespace hal::sim {

EventPipe::EventPipe(size_t capacity) : capacity_(capacity) {
    // If pipe2 fails, both descriptors are -1: the queue still works, but fd() gives -1 and no
    // byte is written or read.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

EventPipe::~EventPipe() {
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

bool EventPipe::push(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With a capacity of 64, a 65th push while none are popped is counted in dropped_ and leaves
    // the queue unchanged.
    if (queue_.size() >= capacity_) {
        ++dropped_;
        return false;
    }
    queue_.push_back(event);
    char one = 1;
    // The byte is written under the same lock as the push, so the pipe's byte count follows the
    // queue size.
    if (fds_[1] >= 0) (void)!::write(fds_[1], &one, 1);
    return true;
}

uint64_t EventPipe::takeDropped() {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t n = dropped_;
    dropped_ = 0;
    return n;
}

bool EventPipe::pop(std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    char one;
    // Taking the event's byte means the descriptor stops being readable once the last event is
    // popped.
    if (fds_[0] >= 0) (void)!::read(fds_[0], &one, 1);
    event = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

namespace {

class SimKnob : public KnobDevice {
public:
    explicit SimKnob(std::shared_ptr<EventPipe> events) : events_(std::move(events)) {}
    bool open() override { return events_ != nullptr; }
    int fd() const override { return events_ ? events_->fd() : -1; }
    bool readEvent(uint32_t& code) override {
        std::string e;
        // Knob events carry a raw four-byte code; an event of any other size is still popped, but
        // the call reports false.
        if (!events_ || !events_->pop(e) || e.size() != sizeof code) return false;
        std::memcpy(&code, e.data(), sizeof code);
        return true;
    }

private:
    std::shared_ptr<EventPipe> events_;
};

class SimHotplug : public HotplugSource {
public:
    explicit SimHotplug(std::shared_ptr<EventPipe> events) : events_(std::move(events)) {}
    bool open() override { return true; }
    int fd() const override { return events_->fd(); }
    bool readEvent(std::string& event) override { return events_->pop(event); }

private:
    std::shared_ptr<EventPipe> events_;
};

}  // namespace

std::unique_ptr<KnobDevice> openSimKnob(std::shared_ptr<EventPipe> events) {
    return std::make_unique<SimKnob>(std::move(events));
}

std::unique_ptr<HotplugSource> openSimHotplug(std::shared_ptr<EventPipe> events) {
    return std::make_unique<SimHotplug>(std::move(events));
}

}  // namespace hal::sim
