/*
 * Keeps the installed cloud-command handler behind a mutex.
 */
#include "protocol/cloud_commands.h"

#include <mutex>

namespace {
std::mutex handlerMutex;
CloudCommands::Handler& installed() {
    static CloudCommands::Handler h;
    return h;
}
}  // namespace

void CloudCommands::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    installed() = std::move(handler);
}

// The handler is copied under the lock and called outside it, so a long command never blocks
// setHandler.
int CloudCommands::command(uint8_t* body, size_t length) {
    Handler h;
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        h = installed();
    }
    return h ? h(body, length) : 0;
}
