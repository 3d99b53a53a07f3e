// A search for lost volumes and an analysis of another volume are two jobs:
// the end of the search leaves the analysis running, and each has its own
// progress.
#include <chrono>
#include <thread>

#include "analysis/Analysis.h"
#include "analysis/LostVolumeSearch.h"
#include "device/LocalComputer.h"
#include "platform/SectorReader.h"
#include "signatures/FileTypeDatabase.h"
#include "tests/support/TestSupport.h"

namespace vx {
namespace {

// Reads of `path` take `delayMs` more; other sources read as usual.
class ScopedSlowPath {
public:
    ScopedSlowPath(std::string path, int delayMs) {
        // The factory is global: every reader opened while this object lives comes from it, but
        // only a reader for exactly path is wrapped. A failed open is returned unchanged.
        SetSectorReaderFactory([path, delayMs](const std::string& p, std::string* error) -> std::unique_ptr<ISectorReader> {
            struct Slow : ISectorReader {
                std::unique_ptr<ISectorReader> inner;
                int delay = 0;
                int64_t ReadAt(void* b, size_t n, uint64_t at, int* e) override {
                    // Each read of the analysed image waits first, so its analysis is still
                    // running when the small search ends.
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                    return inner->ReadAt(b, n, at, e);
                }
                uint64_t Size() const override { return inner->Size(); }
            };
            auto inner = OpenPosixSectorReader(p, error);
            if (!inner || p != path) return inner;
            auto slow = std::make_unique<Slow>();
            slow->inner = std::move(inner);
            slow->delay = delayMs;
            return slow;
        });
    }
    // Clears the factory set by the constructor.
    ~ScopedSlowPath() { SetSectorReaderFactory(nullptr); }
};

TEST(SearchBesideAnalysis, EndOfASearchLeavesAnotherAnalysisRunning) {
    test::TempDir dir;
    test::ScopedConfig config;
    const std::string analysed = dir / "analysed.img", searched = dir / "searched.img";
    // The analysed image is 96 MiB of zeros; the searched one holds a FAT16 volume at sector 2048
    // and no partition table.
    test::MustRun("truncate -s 96M " + test::Quote(analysed) + " && truncate -s 16M " + test::Quote(searched) +
                  " && mkfs.fat -F 16 -s 1 --offset=2048 " + test::Quote(searched) + " 8192 >/dev/null");
    FileTypes().EnsureLoaded();
    ScopedSlowPath slow(analysed, 40);
    CVolume* volume = Computer().Volumes().Append(Computer().OpenSource(analysed));
    CVolume* disk = Computer().Volumes().Append(Computer().OpenSource(searched));
    ASSERT_TRUE(volume && disk);

    AnalysisController().StartAnalysis(volume);
    // The search runs while the slowed analysis is in progress, and the loop after it polls until
    // the search reports itself inactive.
    ASSERT_TRUE(SearchLostVolumes(*disk));
    while (disk->sectorAnalysisActive.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    disk->WaitForSectorAnalysis();
    EXPECT_EQ(disk->Children().size(), 1u);
    // The search keeps its own progress, which reaches its own total whatever the analysis has
    // done.
    EXPECT_EQ(disk->sectorJob.progress.load(), disk->sectorJob.total.load());

    ASSERT_TRUE(AnalysisController().WaitForAnalysis(volume, 120000));
    // Every byte of the analysed volume must have been read; a stop caused by the search's end
    // would leave scanBytesRead short of totalBytes.
    EXPECT_EQ(volume->scanBytesRead.load(), volume->totalBytes) << "the analysis was stopped by the search's end";
}

}  // namespace
}  // namespace vx
