#include "Core/System/Task.hpp"

#include <optional>
#include <utility>

#include "Core/System/Error.hpp"

namespace core {
namespace {
// A default token is never cancelled; only `run` puts another one here, and takes it back.
thread_local std::stop_token currentToken;
}  // namespace

void Task::run(std::stop_token stop, const std::function<void()>& fn) {
    std::stop_source own;
    const auto forward = [&own]() noexcept { own.request_stop(); };
    // Both links end before `own` does: they are declared after it.
    std::stop_callback fromGiven(stop, forward);
    std::stop_callback fromOuter(currentToken, forward);

    struct Restore {
        std::stop_token previous;
        ~Restore() { currentToken = std::move(previous); }
    } restore{std::exchange(currentToken, own.get_token())};
    fn();
}

std::stop_token Task::current() noexcept { return currentToken; }

bool Task::isCancelled() noexcept { return currentToken.stop_requested(); }

void Task::checkCancellation() {
    if (isCancelled()) throw CancellationError{};
}

}  // namespace core
