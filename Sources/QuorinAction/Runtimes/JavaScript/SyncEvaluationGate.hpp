#pragma once

#include <cstddef>
#include <mutex>

namespace app {

/// The cap on script evaluations in flight in the whole process. A refused run is not queued:
/// stuck scripts must not pile up threads. A slot is held until its evaluation thread has ended
/// (`Slot` releases it), never freed at a deadline while the thread may still run.
class SyncEvaluationGate {
  public:
    explicit SyncEvaluationGate(std::size_t capacity) : capacity_(capacity) {}
    SyncEvaluationGate(const SyncEvaluationGate&) = delete;
    SyncEvaluationGate& operator=(const SyncEvaluationGate&) = delete;

    /// The process's gate, of capacity 4, made on first use.
    static SyncEvaluationGate& shared();

    /// Takes a slot when one is free; answers whether it did.
    bool tryEnter();
    void leave();
    std::size_t inFlightCount() const;
    std::size_t capacity() const { return capacity_; }

    /// One taken slot, given back when this goes.
    class Slot {
      public:
        explicit Slot(SyncEvaluationGate& gate) : gate_(&gate) {}
        ~Slot() {
            if (gate_) gate_->leave();
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

      private:
        SyncEvaluationGate* gate_;
    };

  private:
    mutable std::mutex lock_;
    const std::size_t capacity_;
    std::size_t inFlight_ = 0;
};

}  // namespace app
