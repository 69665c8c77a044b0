#include "Core/System/Task.hpp"

#include <optional>

#include "Core/System/Error.hpp"

namespace core {
namespace {
thread_local std::optional<CancellationToken> currentToken;
}

void Task::run(const CancellationToken& token, const std::function<void()>& fn) {
    auto previous = currentToken;
    currentToken = token;
    struct Restore {
        std::optional<CancellationToken> previous;
        ~Restore() { currentToken = previous; }
    } restore{previous};
    fn();
}

CancellationToken Task::current() {
    if (!currentToken) currentToken = CancellationToken{};
    return *currentToken;
}

bool Task::isCancelled() { return currentToken && currentToken->isCancelled(); }

void Task::checkCancellation() {
    if (isCancelled()) throw CancellationError{};
}

}  // namespace core
