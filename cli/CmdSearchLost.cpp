// vornex-cli search-lost SOURCE [--json]: the lost-volume search.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "analysis/AnalysisState.h"
#include "analysis/LostVolumeSearch.h"
#include "cli/Cli.h"
#include "common/Strings.h"
#include "common/Text.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"

namespace vx::cli {

// Polls the scan every 50 ms until volume.sectorAnalysisActive drops, redrawing one progress line
// from sectorJob's progress and total and the elapsed seconds. It must be called after the scan
// has started, or the loop ends at once and only the final wait runs.
void WaitForScan(CVolume& volume, const char* what) {
    ProgressLine progress;
    JobState& analysis = volume.sectorJob;
    const auto start = std::chrono::steady_clock::now();
    // Progress is counted in clusters, so each unit is converted to bytes for the rate: 8 sectors
    // per cluster gives 8 × 512 = 4096 bytes per unit. A volume with no cluster size (0) counts
    // 512 bytes per unit.
    const uint64_t bytesPerUnit = volume.sectorsPerCluster ? uint64_t(volume.sectorsPerCluster) * kSectorSize : 512;
    while (volume.sectorAnalysisActive) {
        if (Interrupted()) analysis.running = 0;  // the scan ends at its next check
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        progress.Update(ScanProgressText(what, analysis.progress, analysis.total, bytesPerUnit, seconds));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The flag can drop before the worker has fully ended, so this wait comes before the children
    // are read.
    volume.WaitForSectorAnalysis();
    progress.Finish();
}

// A regular file is first offered to LoadImage as an image. If that fails, or the path is a
// device, OpenSource opens it. Ownership then passes to the computer's volume list, and the
// returned pointer is valid for as long as that list keeps it.
CVolume* OpenListedSource(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (CVolume* image = Computer().LoadImage(path)) return image;
    }
    std::unique_ptr<CVolume> volume = OpenSource(path);
    if (!volume) return nullptr;
    CVolume* listed = Computer().Volumes().Append(std::move(volume));
    // Parsing the boot sector of a disk source reads its partition table. That fills Children()
    // before the search counts them.
    listed->ParseBootSector();
    return listed;
}

int CmdSearchLost(const Args& args) {
    std::vector<std::string> sources = Positionals(args);
    if (sources.size() != 1) return UsageError("search-lost needs one SOURCE");
    CVolume* volume = OpenListedSource(sources[0]);
    if (!volume) return kExitError;
    // Children listed before the search are the table's partitions. Anything appended after this
    // count was found by the search.
    const size_t before = volume->Children().size();
    // Cleared before the handler is installed, so an earlier Ctrl+C does not end this scan.
    Interrupted() = false;
    auto previous = std::signal(SIGINT, HandleInterrupt);
    if (!SearchLostVolumes(*volume)) return kExitError;
    WaitForScan(*volume, "Searching");
    std::signal(SIGINT, previous);

    const bool json = HasFlag(args, "--json");
    std::vector<CVolume*> children = volume->Children();
    // The volumes found, then the table's partitions whose boot sector the search met.
    std::vector<CVolume*> listed(children.begin() + ptrdiff_t(std::min(before, children.size())), children.end());
    const size_t newlyFound = listed.size();
    for (size_t i = 0; i < before && i < children.size(); ++i)
        if (children[i]->rootRecord.Is(object_flag::SeenAgain)) listed.push_back(children[i]);
    if (!json) std::printf("%-16s %-5s %-8s %-12s %s\n", "START", "TYPE", "FS", "LABEL", "BYTES");
    for (size_t i = 0; i < listed.size(); ++i) {
        CVolume& found = *listed[i];
        // Order decides the kind. Example: before = 2 and three new volumes were found, so
        // newlyFound = 3. Indexes 0 to 2 are found volumes, and 3 onwards are table partitions
        // marked SeenAgain.
        const bool confirmed = i >= newlyFound;
        // A Found volume's descriptor comes from its boot sector alone.
        if (found.fileSystemName == "Unknown" && found.typeCode) found.SetFileSystemName(found.typeCode);
        const std::string label = TrimSpaces(found.label);
        // The size the boot sector gives; the descriptor's total bytes run to the end of the source.
        const unsigned long long bytes =
            found.totalSectors ? found.totalSectors * kSectorSize : (unsigned long long)found.totalBytes;
        if (json) {
            std::printf("{\"start\": %llu, \"type_code\": %u, \"fs_name\": %s, \"label\": %s, \"total_bytes\": %llu%s}\n",
                        (unsigned long long)found.rootRecord.start, found.typeCode,
                        JsonString(found.fileSystemName).c_str(), JsonString(label).c_str(), bytes,
                        confirmed ? ", \"in_partition_table\": true" : "");
        } else {
            std::printf("%-16llu %-5u %-8s %-12s %llu%s\n", (unsigned long long)found.rootRecord.start, found.typeCode,
                        found.fileSystemName.c_str(), label.c_str(), bytes,
                        confirmed ? "  (in the partition table, confirmed)" : "");
        }
    }
    // Printed only when nothing new was found and the search ran to its end. The wording says
    // whether the table's own partitions were met.
    if (newlyFound == 0 && !Interrupted())
        std::fprintf(stderr, listed.empty() ? "vornex-cli: the search found no volume\n"
                                            : "vornex-cli: the search found no volume beyond the partition table's\n");
    // An interruption takes precedence over unreadable sectors. Both lead to the incomplete exit
    // code, but only the unreadable case prints a count.
    if (Interrupted()) return kExitIncomplete;
    if (volume->unreadableSectors) {
        std::fprintf(stderr, "vornex-cli: %llu unreadable sector(s) were searched as zeros\n",
                     (unsigned long long)volume->unreadableSectors.load());
        return kExitIncomplete;
    }
    return kExitOk;
}

}  // namespace vx::cli
