#pragma once
// What a file-system walk came to: walked whole; damaged, with what was
// skipped (the walk went on past it); or failed, with why it could not go on.
#include <string>
#include <utility>

namespace vx {

enum class WalkOutcome { Walked, Damaged, Failed };

struct [[nodiscard]] WalkResult {
    WalkOutcome outcome = WalkOutcome::Walked;
    // For the log; empty when the walk said nothing (or logged it itself).
    std::string reason;

    static WalkResult Walked() { return {}; }
    static WalkResult Damaged(std::string why) { return {WalkOutcome::Damaged, std::move(why)}; }
    static WalkResult Failed(std::string why = {}) { return {WalkOutcome::Failed, std::move(why)}; }
};

}  // namespace vx
