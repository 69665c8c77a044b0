#pragma once

// Waiting in tests for what another thread or process should bring about.
#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

/// Polls `condition` every few milliseconds until it holds or `timeout` passes (three times
/// `timeout`: room for a loaded machine and the sanitizers). For things that should come, never
/// to show that something does not: a condition that holds returns at once.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    constexpr int loadedMachineRoom = 3;
    const auto deadline = std::chrono::steady_clock::now() + timeout * loadedMachineRoom;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace testsupport
