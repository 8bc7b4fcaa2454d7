/*
 * Simulates one output port's receiving cards behind one mutex. receive logs every frame, checks
 * its size and XOR check byte, passes frames for the function card to it, and otherwise routes by
 * a 12-bit destination to one card or, for broadcast, to all of them. execute applies a command to
 * a Card's memory or registers, answer builds the reply frame and deliver lets the port's faults
 * drop or scramble it. Cards are created in cards_ the first time a frame reaches them; the
 * accessors look up without creating and return copies.
 */
#include "hal/sim/receiving_cards.h"

#include <algorithm>

#include "hal/sim/function_card.h"

namespace hal::sim {
namespace {
constexpr uint8_t kSearch = 0x10;
constexpr uint8_t kWriteRam = 0x60;
constexpr uint8_t kReadRam = 0x61;
constexpr uint8_t kSave = 0x81;
constexpr uint8_t kReconfig = 0x84;
constexpr uint8_t kWriteReg = 0xA0;
constexpr uint8_t kActivate = 0xB4;
// Payload starts at byte 10 after the header; the last byte of every frame is the XOR of all bytes
// before it.
constexpr size_t kHeader = 10;
constexpr uint32_t kPosition = 0x180;  // x, y of the card in the screen
constexpr int kAdoptRegister = 1;      // page 1: 0xFF takes the position in RAM

uint8_t xorOf(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}
uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// Clamping keeps 0x0FFE and 0x0FFF, the broadcast destinations, from ever naming a card.
CardChain::CardChain(int port, int count, CardFaults faults)
    : port_(port), count_(std::clamp(count, 0, kMaxCards)), faults_(faults) {}

int CardChain::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void CardChain::setCount(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = std::clamp(count, 0, kMaxCards);
}

void CardChain::setFaults(const CardFaults& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = f;
}

CardFaults CardChain::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

// Bytes never written, or belonging to a card never reached, read 0.
std::vector<uint8_t> CardChain::memory(int card, uint32_t address, size_t length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out(length, 0);
    auto it = cards_.find(card);
    if (it == cards_.end()) return out;
    const auto& m = it->second.memory;
    for (size_t i = 0; i < length && address + i < m.size(); ++i) out[i] = m[address + i];
    return out;
}

uint8_t CardChain::reg(int card, int page, int r) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cards_.find(card);
    if (it == cards_.end()) return 0;
    auto rit = it->second.regs.find(page * 256 + r);
    return rit == it->second.regs.end() ? 0 : rit->second;
}

int CardChain::savedCount(int card) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cards_.find(card);
    return it == cards_.end() ? 0 : it->second.saves;
}

std::pair<uint16_t, uint16_t> CardChain::adoptedPosition(int card) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cards_.find(card);
    return it == cards_.end() ? std::pair<uint16_t, uint16_t>{0, 0} : it->second.adopted;
}

uint64_t CardChain::framesSeen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

void CardChain::setFunctionCard(std::shared_ptr<FunctionCard> card) {
    std::lock_guard<std::mutex> lock(mutex_);
    function_ = std::move(card);
}

void CardChain::setIdentity(int identity, int replaced) {
    std::lock_guard<std::mutex> lock(mutex_);
    identity_ = identity;
    replaced_ = replaced;
}

void CardChain::replaceCard(int card) {
    std::lock_guard<std::mutex> lock(mutex_);
    cards_.erase(card);
    replaced_ = card;
}

// Needs mutex_ held. A written page-1 identity register wins; otherwise the replaced card reads
// 0xFF and every other card identity_. replaceCard erases the card, so its written register falls
// back too.
uint8_t CardChain::identityOf(int card) const {
    auto it = cards_.find(card);
    if (it != cards_.end()) {
        auto rit = it->second.regs.find(256 + kIdentityRegister);
        if (rit != it->second.regs.end()) return rit->second;
    }
    return card == replaced_ ? 0xFF : static_cast<uint8_t>(identity_);
}

uint8_t CardChain::identity(int card) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return identityOf(card);
}

std::vector<std::vector<uint8_t>> CardChain::framesLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// The frame is header, status, n data bytes and check byte, 12 bytes when n is 0. The source puts
// the card in the low bits and the port's low two bits at bits 12-13: card 5 on port 6 gives
// 0x2005.
std::vector<uint8_t> CardChain::answer(const uint8_t* req, int card, uint8_t status,
                                       const uint8_t* data, size_t n) const {
    std::vector<uint8_t> a(kHeader + 1 + n + 1);
    uint16_t source = static_cast<uint16_t>(card | ((port_ & 3) << 12));
    // The request's source, bytes 2-3, becomes the answer's destination.
    a[0] = req[2];  // back to whoever asked
    a[1] = req[3];
    a[2] = static_cast<uint8_t>(source);
    a[3] = static_cast<uint8_t>(source >> 8);
    a[4] = 0x10;
    a[5] = req[5];
    a[6] = req[6];
    // The card only knows its port when the frame told it.
    a[7] = (req[7] >= 1 && req[7] <= 16) ? req[7] : 0;
    a[8] = 0;
    a[9] = req[9];
    a[10] = status;
    std::copy(data, data + n, a.begin() + 11);
    a.back() = xorOf(a.data(), a.size() - 1);
    return a;
}

// receive has checked length is at least 11, so n cannot underflow; returns 0 on success, 1 on a
// refused command.
uint8_t CardChain::execute(Card& card, const uint8_t* req, size_t length,
                           std::vector<uint8_t>& data) {
    const uint8_t* p = req + kHeader;
    size_t n = length - kHeader - 1;  // payload without the check byte
    switch (req[9]) {
        // Payload: 4-byte address, 2-byte length, two bytes not read, then data. Memory grows
        // zero-filled to fit: address 0x180 with 4 bytes makes it 0x184 long.
        case kWriteRam: {
            if (n < 8) return 1;
            uint32_t address = le32(p);
            size_t len = le16(p + 4);
            if (len > n - 8 || address + len > kMemorySize) return 1;
            if (card.memory.size() < address + len) card.memory.resize(address + len, 0);
            std::copy(p + 8, p + 8 + len, card.memory.begin() + address);
            return 0;
        }
        case kReadRam: {
            if (n < 6) return 1;
            uint32_t address = le32(p);
            size_t len = le16(p + 4);
            // The answer must fit a frame: header, status, check and len bytes within kMaxFrame,
            // so len is at most 1012.
            if (address + len > kMemorySize || kHeader + 2 + len > kMaxFrame) return 1;
            data.assign(len, 0);
            for (size_t i = 0; i < len && address + i < card.memory.size(); ++i)
                data[i] = card.memory[address + i];
            return 0;
        }
        // Payload: register, mask, page, value; only masked bits change. Register 0x0F with mask
        // 0xF0 and value 0xAB turns 0x0F into 0xAF; the new value is the answer's data.
        case kWriteReg: {
            if (n < 4) return 1;
            uint8_t& r = card.regs[p[2] * 256 + p[0]];
            r = static_cast<uint8_t>((r & ~p[1]) | (p[3] & p[1]));
            data.assign(1, r);
            // The test is on the result, so a write that leaves the register at 0xFF also adopts.
            // x and y are little-endian at RAM 0x180 and 0x182, 0 where never written.
            if (p[2] == 1 && p[0] == kAdoptRegister && r == 0xFF) {
                auto at = [&card](uint32_t a) {
                    return a < card.memory.size() ? card.memory[a] : uint8_t{0};
                };
                card.adopted = {
                    static_cast<uint16_t>(at(kPosition) | (at(kPosition + 1) << 8)),
                    static_cast<uint16_t>(at(kPosition + 2) | (at(kPosition + 3) << 8))};
            }
            return 0;
        }
        case kSave:
            card.saves++;
            return 0;
        // Reconfigure and activate are accepted with no effect; unknown commands fail with status
        // 1.
        case kReconfig:
        case kActivate:
            return 0;
        default:
            return 1;
    }
}

std::vector<std::vector<uint8_t>> CardChain::receive(const uint8_t* frame, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    // Counting and logging come before any check, so damaged frames appear too; the log keeps the
    // newest kFrameLog frames.
    seen_++;
    if (log_.size() >= kFrameLog) log_.erase(log_.begin());
    log_.emplace_back(frame, frame + length);
    // Cards ignore runts, oversized and damaged frames.
    if (length < kHeader + 1 || length > kMaxFrame || count_ == 0) return out;
    if (xorOf(frame, length - 1) != frame[length - 1]) return out;
    if (function_ && FunctionCard::addressed(frame)) {
        std::vector<uint8_t> a = function_->receive(frame, length);
        // The function card's answer passes through deliver, so the port's faults apply to it.
        if (!a.empty()) deliver(std::move(a), out);
        return out;
    }
    uint16_t dest = static_cast<uint16_t>((frame[0] | (frame[1] << 8)) & 0x0FFF);
    bool broadcast = dest == 0x0FFF || dest == 0x0FFE;
    if (!broadcast && dest >= count_) return out;

    std::vector<uint8_t> data;
    uint8_t status = 0;
    int answering = broadcast ? 0 : dest;
    // Byte 18 must be inside the frame and carry the tag. Data starts at answer byte 11, so
    // data[7] lands at byte 18 and data[11] at 22; bytes 0-1 hold the chain length.
    if (frame[9] == kSearch && !broadcast && length >= 24 && frame[18] == kIdentityTag) {
        data.assign(12, 0);
        data[0] = static_cast<uint8_t>(count_);
        data[1] = static_cast<uint8_t>(count_ >> 8);
        data[7] = kIdentityTag;       // byte 18 of the answer
        data[11] = identityOf(dest);  // byte 22
    } else if (frame[9] == kSearch) {
        // The port status tells the sending card a function card is there.
        data = {static_cast<uint8_t>(count_), static_cast<uint8_t>(count_ >> 8),
                static_cast<uint8_t>(function_ ? 0x01 : 0x00)};
    } else if (broadcast) {
        // Every card takes a broadcast; the first answers for the chain.
        for (int c = 0; c < count_; ++c) {
            // cards_[c] creates any card not reached before; only card 0's status and data go into
            // the single answer.
            std::vector<uint8_t> d;
            uint8_t s = execute(cards_[c], frame, length, d);
            if (c == 0) {
                status = s;
                data = d;
            }
        }
    } else {
        status = execute(cards_[dest], frame, length, data);
        // The silent card still applies the command; only its answer is withheld. Broadcasts are
        // not affected.
        if (dest == faults_.silentCard) return out;
    }
    // A failed command answers with its status and no data.
    if (status) data.clear();
    deliver(answer(frame, answering, status, data.data(), data.size()), out);
    return out;
}

void CardChain::deliver(std::vector<uint8_t> a, std::vector<std::vector<uint8_t>>& out) {
    ++answers_;
    // answers_ counts dropped answers too: with dropEvery 3, the 3rd, 6th, 9th and so on are lost.
    if (faults_.dropEvery > 0 && answers_ % static_cast<uint64_t>(faults_.dropEvery) == 0) return;
    if (faults_.garbage) {
        // Addresses in bytes 0-3 stay intact; should the scrambled bytes happen to match the
        // flipped check byte, the second flip makes the check fail for certain.
        for (size_t i = 4; i < a.size(); ++i) a[i] = static_cast<uint8_t>(a[i] * 37 + 11 + i);
        a.back() ^= 0x5A;
        if (xorOf(a.data(), a.size() - 1) == a.back()) a.back() ^= 0xFF;
    }
    out.push_back(std::move(a));
}

}  // namespace hal::sim
