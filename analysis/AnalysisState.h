#pragma once
// The state of the running analysis, one per process: the job's stop flag and
// progress, plus what the views ask of the analysis as a whole.
#include <atomic>
#include <cstdint>

#include "common/JobState.h"

namespace vx {

class CVolume;

struct AnalysisState : JobState {
    std::atomic<CVolume*> volume{nullptr};  // the volume whose analysis was started last
};

// The analysis state of the process.
AnalysisState& TheAnalysisState();

}  // namespace vx
