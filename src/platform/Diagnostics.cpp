#include "platform/Diagnostics.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zorvat {

namespace {

// The handler is copied out under the lock and called outside it, so a handler may itself install
// another one, and a slow handler never blocks a second thread's install.
std::mutex g_mutex;
std::shared_ptr<const DiagHandler> g_handler;

} // namespace

void Diag(std::string_view area, DiagLevel level, std::string_view text) {
    std::shared_ptr<const DiagHandler> handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (!handler)
        return;
    try {
        (*handler)(area, level, text);
    } catch (...) {
        // A note is never worth the caller's work.
    }
}

DiagHandler SetDiagHandler(DiagHandler handler) {
    auto next = handler ? std::make_shared<const DiagHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(g_mutex);
    auto previous = std::exchange(g_handler, std::move(next));
    return previous ? *previous : DiagHandler{};
}

} // namespace zorvat
