// A read that keeps failing is tried again and again, with a pause between
// attempts; a stop asked for meanwhile ends the retries, so the analysis
// ends promptly instead of after every attempt.
#include <chrono>
#include <thread>

#include "analysis/Analysis.h"
#include "device/LocalComputer.h"
#include "settings/ProgramSettings.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

TEST(StopDuringRetries, AStopEndsTheRetriesOfAFailingSector) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string image = dir / "blank.img";
    test::MustRun("truncate -s 8M " + test::Quote(image));
    // A thousand attempts a tenth of a second apart: minutes for one sector.
    Settings().SetWord(settings_offset::RetryAttempts, 1000);
    Settings().SetWord(settings_offset::RetryPause, 100);
    FileTypes().EnsureLoaded();
    test::ScopedFaultySectors faulty(image, {4096});
    CVolume* volume = Computer().Volumes().Append(Computer().OpenSource(image));
    ASSERT_TRUE(volume);
    AnalysisController().StartAnalysis(volume);
    for (int i = 0; i < 3000 && faulty.failures() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(faulty.failures(), 2u) << "the scan never retried the sector";
    AnalysisController().StopAnalysis(volume, true);
    EXPECT_TRUE(AnalysisController().WaitForAnalysis(volume, 10000));
    AnalysisController().WaitForAnalysis(volume);
}

}  // namespace
}  // namespace vx
