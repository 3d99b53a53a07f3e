/*
 * Holds the process's single analysis state, created on first call.
 */
#include "analysis/AnalysisState.h"

namespace vx {

AnalysisState& TheAnalysisState() {
    static AnalysisState state;
    return state;
}

}  // namespace vx
