#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "hal/sim/model_behaviour.h"

namespace hal::sim {

// The chain of receiving cards on one output port of the sending card. Each
// card has its own parameter memory and register pages and answers the frames
// a card understands: search (the first card answers for the chain with its
// length), RAM write/read, register write, save, reconfigure and activate.
// Frames addressed to a card that is not there stay unanswered.
class FunctionCard;

class CardChain {
public:
    static constexpr int kMaxCards = 0xFFE;           // 0x0FFE/0x0FFF are broadcast
    static constexpr uint32_t kMemorySize = 0x10000;  // parameter memory per card
    static constexpr size_t kMaxFrame = 1024;

    CardChain(int port, int count, CardFaults faults);
    // The answers (whole frames with check byte) to one frame sent out of the port.
    std::vector<std::vector<uint8_t>> receive(const uint8_t* frame, size_t length);

    int count() const;
    void setCount(int count);
    void setFaults(const CardFaults& f);
    CardFaults faults() const;
    // A card's parameter memory as last written (erased memory reads 0).
    std::vector<uint8_t> memory(int card, uint32_t address, size_t length) const;
    uint8_t reg(int card, int page, int reg) const;
    int savedCount(int card) const;
    // The position (x, y at RAM 0x180) the card last adopted: register 1 of
    // page 1 written 0xFF makes it take what its RAM holds. (0, 0) before.
    std::pair<uint16_t, uint16_t> adoptedPosition(int card) const;
    uint64_t framesSeen() const;
    // A function card at the end of the chain (none when null).
    void setFunctionCard(std::shared_ptr<FunctionCard> card);

    // Recovery: every card holds the configuration identity `identity` in
    // register kIdentityRegister of page 1, except the card `replaced`
    // (-1: none), which was just put in and holds nothing (reads 255). A
    // search to one card whose byte 18 is kIdentityTag is answered with the
    // tag at byte 18 and the identity at byte 22.
    static constexpr int kIdentityRegister = 0x20;
    static constexpr uint8_t kIdentityTag = 0x52;
    void setIdentity(int identity, int replaced);
    // A new, blank card put in at `card`: what the old one held is gone.
    void replaceCard(int card);
    uint8_t identity(int card) const;
    // The last frames the port carried to its cards (at most kFrameLog).
    static constexpr size_t kFrameLog = 256;
    std::vector<std::vector<uint8_t>> framesLog() const;

private:
    struct Card {
        std::vector<uint8_t> memory;  // grows on write
        std::map<int, uint8_t> regs;  // page * 256 + register
        int saves = 0;
        std::pair<uint16_t, uint16_t> adopted{0, 0};
    };
    std::vector<uint8_t> answer(const uint8_t* req, int card, uint8_t status, const uint8_t* data,
                                size_t n) const;
    // Hands an answer on, as the port's faults let it through (mutex_ held).
    void deliver(std::vector<uint8_t> answer, std::vector<std::vector<uint8_t>>& out);
    uint8_t identityOf(int card) const;
    uint8_t execute(Card& card, const uint8_t* req, size_t length, std::vector<uint8_t>& data);

    int port_;
    int count_;
    CardFaults faults_;
    std::map<int, Card> cards_;
    uint64_t answers_ = 0;
    uint64_t seen_ = 0;
    int identity_ = 1;
    int replaced_ = -1;
    std::vector<std::vector<uint8_t>> log_;
    mutable std::mutex mutex_;
    std::shared_ptr<FunctionCard> function_;
};

}  // namespace hal::sim
