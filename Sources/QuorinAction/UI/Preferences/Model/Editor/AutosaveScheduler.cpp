/*
 * Keeps at most one delayed save in pending_: each keystroke replaces it, and an immediate save
 * drops it first so the same edit isn't saved twice.
 */
#include "QuorinAction/UI/Preferences/Model/Editor/AutosaveScheduler.hpp"

namespace app {

AutosaveScheduler::AutosaveScheduler(std::shared_ptr<core::Clock> clock, std::function<void()> save)
    : clock_(std::move(clock)), save_(std::move(save)) {}

void AutosaveScheduler::typed() {
    pending_ = clock_->schedule(typingDelay, std::chrono::milliseconds(0), false, [this] {
        // Cleared before save_ runs, so a typed() made during the save keeps its new wait.
        pending_.reset();
        save_();
    });
}

void AutosaveScheduler::changed() {
    pending_.reset();
    save_();
}

void AutosaveScheduler::flush() {
    if (!pending_) return;
    changed();
}

void AutosaveScheduler::cancel() { pending_.reset(); }

}  // namespace app
