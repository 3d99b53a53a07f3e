// Drive-image copy throughput: CImageJob over an image file against cp of
// the same bytes (both with a warm page cache, best of N), and the cost of
// the sector-by-sector fallback when one sector in every 64 MiB is unreadable.
//
//   bench_image_copy [--mib 512] [--dir /tmp] [--rounds 3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "device/DriveImage.h"
#include "bench/BenchSupport.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "platform/FaultySectorReader.h"
#include "platform/SectorReader.h"
#include "settings/ProgramSettings.h"

namespace {

using vx::bench::Seconds;
using vx::bench::Shell;

bool MakeSource(const std::string& path, uint64_t bytes) { return vx::bench::WritePseudoRandomFile(path, bytes, 0x2545F4914F6CDD1DULL); }

// One copy through the job; returns seconds, or -1 when it did not complete.
double CopyOnce(const std::string& source, const std::string& target, uint64_t* unreadable) {
    std::remove(target.c_str());
    std::unique_ptr<vx::CVolume> volume = vx::Computer().OpenSource(source);
    if (!volume) return -1;
    vx::CImageJob job(*volume, target, false);
    auto start = std::chrono::steady_clock::now();
    job.DriveCreateImage();
    double s = Seconds(start);
    if (unreadable) *unreadable = job.UnreadableSectors();
    return job.Result() == vx::CImageJob::Outcome::Done ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [mib, dir, rounds] = vx::bench::ParseCopyOptions(argc, argv, 512);
    vx::Settings().InitialiseSettings();
    const std::string work = vx::bench::MakeWorkDir(dir, "vornex-bench-image");
    if (work.empty()) return 1;
    const std::string source = work + "/source.img", target = work + "/copy.img", cpTarget = work + "/cp.img";
    const uint64_t bytes = mib << 20;
    if (!MakeSource(source, bytes)) return 1;
    Shell("cat '" + source + "' > /dev/null");

    double bestJob = 1e9, bestCp = 1e9, bestFaulty = 1e9;
    uint64_t unreadable = 0;
    for (int r = 0; r < rounds; ++r) {
        double s = CopyOnce(source, target, nullptr);
        if (s < 0) return 1;
        bestJob = std::min(bestJob, s);
        std::remove(cpTarget.c_str());
        auto start = std::chrono::steady_clock::now();
        if (Shell("cp '" + source + "' '" + cpTarget + "' && sync -f '" + cpTarget + "'") != 0) return 1;
        bestCp = std::min(bestCp, Seconds(start));
    }
    if (Shell("cmp -s '" + source + "' '" + target + "'") != 0) {
        std::fprintf(stderr, "copy differs from the source\n");
        return 1;
    }
    // One unreadable sector in every 64 MiB, no retries: the fallback re-reads
    // each affected 2 MiB chunk sector by sector.
    vx::Settings().SetWord(vx::settings_offset::RetryAttempts, 0);
    std::set<uint64_t> bad;
    for (uint64_t s = 12345; s < bytes / 512; s += (64u << 20) / 512) bad.insert(s);
    vx::InstallUnreadableSectors(source, bad);
    for (int r = 0; r < rounds; ++r) {
        double s = CopyOnce(source, target, &unreadable);
        if (s < 0) return 1;
        bestFaulty = std::min(bestFaulty, s);
    }
    vx::SetSectorReaderFactory(nullptr);

    const double mb = double(bytes) / 1e6;
    std::printf("image copy of %llu MiB, best of %d (page cache warm, image flushed to disk)\n",
                (unsigned long long)mib, rounds);
    std::printf("  CImageJob      %7.3f s  %8.1f MB/s\n", bestJob, mb / bestJob);
    std::printf("  cp + sync      %7.3f s  %8.1f MB/s  (job / cp = %.2f)\n", bestCp, mb / bestCp, bestJob / bestCp);
    std::printf("  %llu unreadable %7.3f s  %8.1f MB/s  (fallback cost %.2fx)\n", (unsigned long long)unreadable,
                bestFaulty, mb / bestFaulty, bestFaulty / bestJob);
    Shell("rm -rf '" + work + "'");
    return 0;
}
