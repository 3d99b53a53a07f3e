#pragma once
// The stop flag and progress of one long job (an analysis, a sector scan, a
// search). `running` is the stop signal: every long loop of the job checks
// it, and clearing it asks them all to end at their next check.
#include <atomic>
#include <cstdint>

namespace vx {

struct JobState {
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> phase{0};        // 1 during a file-system analysis
    std::atomic<uint64_t> total{0};       // units of the running phase
    std::atomic<uint64_t> progress{0};    // units done so far
    std::atomic<uint64_t> startUnit{0};   // first unit of the sector scan

    bool Running() const { return running.load(std::memory_order_relaxed) != 0; }
};

}  // namespace vx
