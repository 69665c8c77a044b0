#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Core/System/MainQueue.hpp"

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
/// outside the subject's own lock, so a subscriber may send again, subscribe or end a
/// subscription. Once a subscription has ended its handler is not called again, also not by a
/// send in progress; ending it waits for a call running on another thread (never for one on
/// the ending thread itself, so a handler may end its own subscription).
template <typename T>
class Subject {
public:
    using Handler = std::function<void(const T&)>;

    Subject() : state_(std::make_shared<State>()) {}
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    [[nodiscard]] Subscription subscribe(Handler handler) const {
        auto entry = std::make_shared<Entry>(std::move(handler));
        std::uint64_t id = 0;
        {
            std::lock_guard lock(state_->mutex);
            id = state_->nextID++;
            state_->entries.emplace(id, entry);
            state_->count.store(state_->entries.size(), std::memory_order_release);
        }
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id, entry] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->entries.erase(id);
                state->count.store(state->entries.size(), std::memory_order_release);
            }
            entry->end();
        });
    }

    void send(const T& value) const {
        // Nobody listening: no lock. A subscription made meanwhile on another thread is one made
        // just after this send, which the lock would not have ordered differently.
        if (state_->count.load(std::memory_order_acquire) == 0) return;
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(state_->mutex);
            entries.reserve(state_->entries.size());
            for (auto& [id, entry] : state_->entries) entries.push_back(entry);
        }
        for (auto& entry : entries) entry->call(value);
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    // One subscriber: whether it has ended, and the threads calling its handler right now.
    class Entry {
    public:
        explicit Entry(Handler handler) : handler_(std::move(handler)) {}

        void call(const T& value) {
            {
                std::lock_guard lock(mutex_);
                if (ended_) return;
                callers_.push_back(std::this_thread::get_id());
            }
            struct Finished {
                Entry& entry;
                ~Finished() { entry.finished(); }
            } finished{*this};
            handler_(value);
        }

        void end() {
            const auto self = std::this_thread::get_id();
            std::unique_lock lock(mutex_);
            ended_ = true;
            idle_.wait(lock, [&] {
                return std::all_of(callers_.begin(), callers_.end(), [&](auto id) { return id == self; });
            });
            // The handler's captures go now, on the ending thread, unless it is still running
            // here (a handler that ends its own subscription); a later send cannot call it.
            if (callers_.empty()) {
                Handler released = std::exchange(handler_, nullptr);
                lock.unlock();
            }
        }

    private:
        void finished() {
            {
                std::lock_guard lock(mutex_);
                callers_.erase(std::find(callers_.begin(), callers_.end(), std::this_thread::get_id()));
            }
            idle_.notify_all();
        }

        Handler handler_;
        std::mutex mutex_;
        std::condition_variable idle_;
        bool ended_ = false;
        std::vector<std::thread::id> callers_;
    };

    struct State {
        std::mutex mutex;
        std::map<std::uint64_t, std::shared_ptr<Entry>> entries;
        std::atomic<std::size_t> count{0};  // entries.size(), readable without the lock
        std::uint64_t nextID = 0;
    };
    std::shared_ptr<State> state_;
};

/// A value that publishes each assignment. Main thread only (checked in Debug builds), like the
/// objects that own one. Subscribing delivers nothing until the next set; use
/// `subscribeWithCurrent` to receive the current value first.
template <typename T>
class Published {
public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}

    const T& get() const {
        MainQueue::assertMainThread("Published");
        return value_;
    }
    void set(T value) {
        MainQueue::assertMainThread("Published");
        value_ = std::move(value);
        subject_.send(value_);
    }
    [[nodiscard]] Subscription subscribe(typename Subject<T>::Handler handler) const {
        return subject_.subscribe(std::move(handler));
    }
    [[nodiscard]] Subscription subscribeWithCurrent(typename Subject<T>::Handler handler) const {
        MainQueue::assertMainThread("Published");
        handler(value_);
        return subject_.subscribe(std::move(handler));
    }

private:
    T value_;
    Subject<T> subject_;
};

}  // namespace core
