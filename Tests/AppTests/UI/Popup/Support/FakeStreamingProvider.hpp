#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Actions/StatusFeedback.hpp"
#include "Core/System/Task.hpp"
#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/UI/Popup/Controllers/ResultCardPorts.hpp"

namespace popuptest {

/// A provider that plays a script: pieces, pauses (a step of the test, run on the requesting
/// thread between two pieces) and a failure. Cancellation is noticed before and after every
/// step, as a real request notices it while it waits; `waitForCancel` blocks until then.
class FakeStreamingProvider final : public app::AIProvider {
public:
    struct Step {
        std::optional<std::string> piece;
        std::function<void()> pause;
        std::exception_ptr failure;
        bool waitForCancel = false;
    };
    struct Request {
        std::string prompt;
        std::string text;
    };

    static Step piece(std::string text) { return {std::move(text), nullptr, nullptr, false}; }
    static Step pause(std::function<void()> step) { return {std::nullopt, std::move(step), nullptr, false}; }
    static Step fail(std::exception_ptr error) { return {std::nullopt, nullptr, std::move(error), false}; }
    static Step untilCancelled() { return {std::nullopt, nullptr, nullptr, true}; }

    app::AIProviderType type() const override { return app::AIProviderType::local; }

    void processStream(const std::string& prompt, const std::string& text, const PieceHandler& onPiece) const override {
        std::vector<Step> steps;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({prompt, text});
            steps = scripts_.empty() ? std::vector<Step>{} : std::move(scripts_.front());
            if (!scripts_.empty()) scripts_.erase(scripts_.begin());
        }
        for (const auto& step : steps) {
            core::Task::checkCancellation();
            if (step.piece) onPiece(*step.piece);
            if (step.pause) step.pause();
            if (step.failure) std::rethrow_exception(step.failure);
            if (step.waitForCancel) {
                std::mutex waitMutex;
                std::condition_variable woken;
                bool cancelled = false;
                auto wake = core::Task::onCancel([&] {
                    std::lock_guard lock(waitMutex);
                    cancelled = true;
                    woken.notify_all();
                });
                std::unique_lock lock(waitMutex);
                woken.wait(lock, [&] { return cancelled; });
            }
            core::Task::checkCancellation();
        }
    }

    /// The script of the next request (each request takes the next one; none: an empty answer).
    void script(std::vector<Step> steps) {
        std::lock_guard lock(mutex_);
        scripts_.push_back(std::move(steps));
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::vector<Step>> scripts_;
    mutable std::vector<Request> requests_;
};

/// The toast panel as AI runs use it; remembers the loading toast's cancel action.
class FakeAIToast final : public app::AIRunToast {
public:
    void showLoading(const std::string& message, std::optional<core::Rect> anchor,
                     std::function<void()> cancel) override {
        loadingMessage = message;
        loadingAnchor = anchor;
        onCancel = std::move(cancel);
        feedback.reset();
        ++loadings;
    }
    void show(const core::StatusFeedback& shown, std::optional<core::Rect> anchor) override {
        loadingMessage.reset();
        feedback = shown;
        feedbackAnchor = anchor;
    }
    void hide() override {
        loadingMessage.reset();
        feedback.reset();
        ++hides;
    }
    bool isShowing() const { return loadingMessage || feedback; }

    std::optional<std::string> loadingMessage;
    std::optional<core::Rect> loadingAnchor;
    std::function<void()> onCancel;
    std::optional<core::StatusFeedback> feedback;
    std::optional<core::Rect> feedbackAnchor;
    int loadings = 0;
    int hides = 0;
};

}  // namespace popuptest
