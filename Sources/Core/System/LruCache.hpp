#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace core {

/// A bounded map that, when full, drops the entry used least recently: a cache whose cost grows
/// with use never falls off a cliff (emptied whole) and never grows past `capacity`. Not
/// thread-safe: its owner guards it.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    /// The value, now the most recently used; nullptr when absent.
    Value* find(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->second;
    }

    /// Stores `value` under `key` as the most recently used, replacing any value there; answers
    /// the key dropped to make room, if one was.
    template <typename Dropped = std::nullptr_t>
    Value& put(const Key& key, Value value, Dropped dropped = nullptr) {
        if (auto* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        if (index_.size() >= capacity_) {
            if constexpr (!std::is_same_v<Dropped, std::nullptr_t>) dropped(order_.back().first);
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(key, std::move(value));
        index_.emplace(key, order_.begin());
        return order_.front().second;
    }

    /// Forgets `key`; true when it was there.
    bool erase(const Key& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return false;
        order_.erase(found->second);
        index_.erase(found);
        return true;
    }

    std::size_t size() const { return index_.size(); }
    std::size_t capacity() const { return capacity_; }

private:
    using Entry = std::pair<Key, Value>;
    std::size_t capacity_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

}  // namespace core
