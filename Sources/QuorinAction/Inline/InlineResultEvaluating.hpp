#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionContext.hpp"

namespace app {

/// Inline results of inline actions, per session. Results come back on the main thread.
class InlineResultEvaluating {
public:
    using OnResult = std::function<void(const std::optional<std::string>&)>;

    virtual ~InlineResultEvaluating() = default;
    /// The hash by which prewarmed results are found; the prewarm computes it the same way.
    static std::uint64_t textHash(std::string_view text) {
        std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a: stable across runs
        for (const unsigned char byte : text) hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    }
    virtual std::optional<std::string> prewarmedResult(const core::Action& action, std::uint64_t textHash) = 0;
    /// Computed at once (the calculator only), else none.
    virtual std::optional<std::string> evaluateSynchronous(const core::Action& action,
                                                           const core::ActionContext& context) = 0;
    /// `onResult` gets none when the evaluation fails or runs out of `timeout` seconds.
    virtual void startEvaluation(const core::ActionPtr& action, const core::ActionContext& context,
                                 const std::string& sessionID, double timeout, OnResult onResult) = 0;
    virtual void cancelSession(const std::string& sessionID) = 0;
    /// `cancelSession`, then the prewarm tasks too.
    virtual void endSession(const std::string& sessionID) = 0;
    /// When an evaluation of the action runs in that session, `onResult` gets its outcome once
    /// it ends (on the main thread) and the answer is true; false, and no call, otherwise.
    virtual bool awaitRunning(const std::string& actionID, const std::string& sessionID, OnResult onResult) {
        (void)actionID, (void)sessionID, (void)onResult;
        return false;
    }
};

}  // namespace app
