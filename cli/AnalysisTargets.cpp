// The analysis plumbing that analyze and recover share: which volumes of a
// source to analyse, and one analysis run with a progress line that Ctrl+C
// ends.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "analysis/Analysis.h"
#include "analysis/LostVolumeSearch.h"
#include "cli/Cli.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/PartitionTable.h"
#include "device/Volume.h"
#include "signatures/FileTypeDatabase.h"

namespace vx::cli {

// One flag for the whole process, made on the first call. HandleInterrupt sets it, ChooseTargets
// clears it before a lost-volume search, and RunAnalysis polls it between waits.
std::atomic<bool>& Interrupted() {
    static std::atomic<bool> interrupted{false};
    return interrupted;
}

// Has the signature of a signal handler and does nothing but store true in the shared flag.
void HandleInterrupt(int) { Interrupted() = true; }

// Offset 0 is the source itself. Any other offset is registered as a found volume starting there.
// If AddFoundVolume returns nothing, a child already starting at that offset is reused instead.
// Null means neither exists.
CVolume* VolumeAtOffset(CVolume& source, uint64_t offset) {
    if (offset == 0) return &source;
    uint8_t boot[kSectorSize] = {};
    // The boot sector is read only for a sector-aligned offset. Otherwise DetectFileSystem sees
    // the zeroed buffer, and the entry's sector is truncated by the division.
    if (offset % kSectorSize == 0) (void)source.ReadSectors(boot, offset / kSectorSize, 1);
    FoundObject report;
    report.start = offset;
    report.parent = source.Id();
    report.type = int32_t(CVolume::DetectFileSystem(boot));
    PartitionEntry exact;  // taken as given, not moved to where a backup's volume starts
    exact.sector = offset / kSectorSize;
    if (CVolume* added = Computer().AddFoundVolume(report, &exact)) return added;
    for (CVolume* child : source.Children())
        if (child->rootRecord.start == offset) return child;
    return nullptr;
}

// Only plain decimal digits pass: signs, spaces, hex and empty text are refused. Since 19 digits
// stay below 2^64, std::stoull cannot overflow here. On false, offset is left untouched.
bool ParseOffset(const std::string& text, uint64_t& offset) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    offset = std::stoull(text);
    return true;
}

// Returns an exit code and fills targets with volume and partition number pairs. Partition 0
// stands for the source or an offset volume. allPartitions is also set true after a lost-partition
// search.
int ChooseTargets(const std::string& path, const Args& args, std::vector<AnalysisTarget>& targets,
                  bool& allPartitions) {
    std::string partitionText, offsetText;
    const bool onePartition = OptionValue(args, "--partition", partitionText);
    const bool atOffset = OptionValue(args, "--offset", offsetText);
    const bool lostPartitions = HasFlag(args, "--lost-partitions");
    allPartitions = HasFlag(args, "--all-partitions");
    // Counting the four choices as integers rejects any two of them given together.
    if (int(onePartition) + int(allPartitions) + int(atOffset) + int(lostPartitions) > 1)
        return UsageError("--partition, --all-partitions, --offset and --lost-partitions exclude each other");
    uint64_t offset = 0;
    if (atOffset && !ParseOffset(offsetText, offset)) return UsageError("--offset needs a byte offset");
    int partition = 0;
    if (onePartition) {
        try {
            // std::stoi throws on text with no leading number, which becomes 0 and a usage error.
            // Text such as "3x" is read as 3.
            partition = std::stoi(partitionText);
        } catch (...) {
            partition = 0;
        }
        if (partition < 1) return UsageError("--partition needs a number from 1");
    }

    std::unique_ptr<CVolume> opened = OpenSource(path);
    if (!opened) return kExitError;
    // The computer's volume list takes ownership, so source stays valid for the targets that point
    // into it.
    CVolume* source = Computer().Volumes().Append(std::move(opened));
    FileTypes().EnsureLoaded();
    (void)source->ParseBootSector();
    const std::vector<CVolume*> children = source->Children();
    // Volumes whose type code is known but whose name is still "Unknown" get a name from that
    // code, here and after each later lookup.
    for (CVolume* v : children)
        if (v->fileSystemName == "Unknown" && v->typeCode != 0) v->SetFileSystemName(v->typeCode);
    if (source->fileSystemName == "Unknown" && source->typeCode != 0) source->SetFileSystemName(source->typeCode);

    if (atOffset) {
        if (offset >= source->totalBytes) {
            std::fprintf(stderr, "vornex-cli: %s: offset %llu lies beyond its %llu bytes\n", path.c_str(),
                         (unsigned long long)offset, (unsigned long long)source->totalBytes);
            return kExitError;
        }
        CVolume* volume = VolumeAtOffset(*source, offset);
        if (!volume) return kExitError;
        if (volume->fileSystemName == "Unknown" && volume->typeCode != 0) volume->SetFileSystemName(volume->typeCode);
        targets.push_back({volume, 0});
    } else if (lostPartitions) {
        // Every volume the search finds, as --all-partitions takes a table's.
        Interrupted() = false;
        if (!SearchLostVolumes(*source)) return kExitError;
        WaitForScan(*source, "Searching");
        if (Interrupted()) return kExitIncomplete;
        const std::vector<CVolume*> found = source->Children();
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i]->fileSystemName == "Unknown" && found[i]->typeCode != 0)
                found[i]->SetFileSystemName(found[i]->typeCode);
            // Found volumes are numbered from 1 in the order Children returns them.
            targets.push_back({found[i], int(i) + 1});
        }
        if (targets.empty()) {
            std::fprintf(stderr, "vornex-cli: %s: the search found no FAT or NTFS volume\n", path.c_str());
            return kExitIncomplete;
        }
        // Marks the run as covering several volumes, which also suppresses the per-partition line
        // below.
        allPartitions = true;
    } else if (onePartition) {
        if (size_t(partition) > children.size()) {
            std::fprintf(stderr, "vornex-cli: %s: no partition %d (%zu found)\n", path.c_str(), partition,
                         children.size());
            return kExitError;
        }
        // partition is at least 1 and at most the child count here, so partition - 1 is a valid
        // index.
        targets.push_back({children[size_t(partition) - 1], partition});
    } else if (allPartitions && !children.empty()) {
        for (size_t i = 0; i < children.size(); ++i) targets.push_back({children[i], int(i) + 1});
    } else if (source->typeCode == 0 && !HasFlag(args, "--scan-only")) {
        // The first partition with a file system; a scan alone reads the whole disk.
        for (size_t i = 0; i < children.size() && targets.empty(); ++i)
            if (children[i]->typeCode != 0) targets.push_back({children[i], int(i) + 1});
        // With no partition holding a file system, the whole source is analysed.
        if (targets.empty()) targets.push_back({source, 0});
    } else {
        targets.push_back({source, 0});
    }
    // Only a single chosen partition is announced; whole-source targets have partition 0 and print
    // nothing.
    for (const AnalysisTarget& t : targets)
        if (t.partition != 0 && !allPartitions)
            std::fprintf(stderr, "Analysing partition %d: %s\n", t.partition, TargetText(*t.volume).c_str());
    return kExitOk;
}

// Tells the user what the volume held instead, either a count of its partitions or its foreign
// content. The message names the partition only when one was chosen.
void ReportNoFileSystem(CVolume& volume, const std::string& path, int partition) {
    std::string what;
    const std::vector<CVolume*> partitions = volume.Children();
    if (!partitions.empty())
        what = Format("a partition table with %zu partition(s), none of them FAT, exFAT or NTFS", partitions.size());
    else
        what = volume.ForeignContent();
    const std::string where = partition ? Format("%s partition %d", path.c_str(), partition) : path;
    std::fprintf(stderr, "vornex-cli: %s: no FAT, exFAT or NTFS file system was found (found: %s)\n", where.c_str(),
                 what.c_str());
    std::fprintf(stderr, "vornex-cli: --scan-only looks for lost files by their content\n");
}

// Runs one analysis with a progress line; false when interrupted.
bool RunAnalysis(CVolume& volume, ProgressLine& progress) {
    CAnalysisController& controller = AnalysisController();
    // Read before the analysis thread starts: it rewrites the descriptor.
    const uint64_t bytesPerUnit = uint64_t(volume.sectorsPerCluster ? volume.sectorsPerCluster : 1) * 512;
    const std::string name = volume.DisplayName();
    controller.StartAnalysis(&volume);
    bool scanning = false;
    std::chrono::steady_clock::time_point scanStart;
    // The loop wakes after each wait of 100 to check the flag and redraw the line, and ends when
    // the analysis reports it is done.
    while (!controller.WaitForAnalysis(&volume, 100)) {
        if (Interrupted()) {
            // After asking the analysis to stop, the untimed wait makes sure its thread has
            // finished before the volume is used again.
            controller.StopAnalysis(&volume, true);
            controller.WaitForAnalysis(&volume);
            break;
        }
        const AnalysisState& state = TheAnalysisState();
        // Phase 0 with a known total is the sector scan. scanStart is taken on its first tick, so
        // the speed excludes the time spent before the scan.
        if (state.phase == 0 && state.total != 0) {
            // The sector scan: how far, how fast, how long still.
            if (!scanning) scanStart = std::chrono::steady_clock::now();
            scanning = true;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart).count();
            progress.Update(ScanProgressText(("Scanning " + name).c_str(), state.progress, state.total, bytesPerUnit,
                                             seconds) +
                            Format(", %u lost files", volume.sectorFilesFound.load()));
            // Skips the folder and file line, which would overwrite the scan progress.
            continue;
        }
        progress.Update(Format("Analysing %s: %u folders, %u files", name.c_str(), volume.fsFoldersFound.load(),
                               volume.fsFilesFound.load()));
    }
    progress.Finish();
    // A Ctrl+C that arrives after the analysis has already ended still yields false.
    return !Interrupted();
}

}  // namespace vx::cli
