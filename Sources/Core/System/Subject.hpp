#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace core {

/// Ends a subscription when destroyed (or on `cancel`). Movable, not copyable.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, {})) c();
    }

private:
    std::function<void()> cancel_;
};

/// A publisher of values. `send` calls every subscriber synchronously on the sending thread,
/// outside the subject's own lock, so a subscriber may send again or subscribe.
template <typename T>
class Subject {
public:
    using Handler = std::function<void(const T&)>;

    Subject() : state_(std::make_shared<State>()) {}
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    [[nodiscard]] Subscription subscribe(Handler handler) const {
        std::lock_guard lock(state_->mutex);
        const auto id = state_->nextID++;
        state_->handlers.emplace(id, std::make_shared<Handler>(std::move(handler)));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) {
                std::lock_guard inner(state->mutex);
                state->handlers.erase(id);
            }
        });
    }

    void send(const T& value) const {
        std::vector<std::shared_ptr<Handler>> handlers;
        {
            std::lock_guard lock(state_->mutex);
            handlers.reserve(state_->handlers.size());
            for (auto& [id, handler] : state_->handlers) handlers.push_back(handler);
        }
        for (auto& handler : handlers) (*handler)(value);
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->handlers.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::map<std::uint64_t, std::shared_ptr<Handler>> handlers;
        std::uint64_t nextID = 0;
    };
    std::shared_ptr<State> state_;
};

/// A value that publishes each assignment. Subscribing delivers nothing until the next set;
/// use `subscribeWithCurrent` to receive the current value first.
template <typename T>
class Published {
public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    void set(T value) {
        value_ = std::move(value);
        subject_.send(value_);
    }
    [[nodiscard]] Subscription subscribe(typename Subject<T>::Handler handler) const {
        return subject_.subscribe(std::move(handler));
    }
    [[nodiscard]] Subscription subscribeWithCurrent(typename Subject<T>::Handler handler) const {
        handler(value_);
        return subject_.subscribe(std::move(handler));
    }

private:
    T value_;
    Subject<T> subject_;
};

}  // namespace core
