#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Command 0xC4 carries the cloud service's text commands. Their handler lives
// with the 4G link; the dispatcher reaches it through this hook, and only for
// frames that came in on that link.
namespace CloudCommands {
constexpr uint8_t kCommand = 0xC4;
// Same contract as a dispatcher handler: answer in place from byte 10 on.
using Handler = std::function<int(uint8_t* body, size_t length)>;
void setHandler(Handler handler);
// 0 (no answer) while no handler is installed.
int command(uint8_t* body, size_t length);
}  // namespace CloudCommands
