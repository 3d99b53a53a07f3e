#include "analysis/SectorAnalysis.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "analysis/Analysis.h"
#include "analysis/AnalysisState.h"
#include "common/Strings.h"
#include "device/Volume.h"
#include "fs/FileSystem.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"
#include "signatures/SectorScan.h"
#include "signatures/SectorScanMatcher.h"

namespace vx {

namespace {

// Hands the scan's candidates to the add hook one at a time: the counters,
// the found-volume list and the log lines are shared by every worker.
// The database's formats, and exFAT boot sectors besides: exFAT shares its
// partition type (7) with NTFS, and a found boot sector of either is
// reported under it; the found volume's own boot sector tells them apart.
class CVolumeScanMatcher final : public IScanMatcher {
public:
    void MatchAt(ByteSpan block, size_t offset, std::vector<int32_t>& out) const override {
        database_.MatchAt(block, offset, out);
        if (InRange(block, offset, kSectorSize) && CVolume::IsExFatBootSector(block.data() + offset) &&
            std::find(out.begin(), out.end(), kPartitionTypeNtfsExFat) == out.end())
            out.push_back(kPartitionTypeNtfsExFat);
    }

private:
    static constexpr int32_t kPartitionTypeNtfsExFat = 7;
    CDatabaseScanMatcher database_;
};

class CVolumeScanSink final : public IScanSink {
public:
    explicit CVolumeScanSink(CVolume& volume) : volume_(volume) {}
    void OnScanFound(std::unique_ptr<FoundObject> candidate) override {
        std::lock_guard lock(mutex_);
        const FoundObject* added = vx::OnScanFound(volume_, *candidate);
        if (added && candidate->Is(object_flag::Damaged)) ++damaged_;
    }
    // Files kept with only their valid part.
    uint32_t Damaged() const { return damaged_; }

private:
    CVolume& volume_;
    uint32_t damaged_ = 0;
    std::mutex mutex_;
};

// The scan as the settings shape it: its workers and block size (the default
// is stored the first time), with the event log for its lines.
ScanControl ControlFromSettings(JobState& analysis) {
    Settings().SetWord(settings_offset::ScanMode, 1);
    uint32_t blockSize = Settings().Word(settings_offset::ScanBlockSize);
    if (blockSize == 0) {
        blockSize = kDefaultScanBlockSize;
        Settings().SetWord(settings_offset::ScanBlockSize, blockSize);
    }
    ScanControl control{analysis.running, analysis.total, analysis.progress, analysis.startUnit.load()};
    control.workers = Settings().Word(settings_offset::ScanWorkerCount);
    control.blockSize = blockSize;
    control.log = &EventLog();
    return control;
}

}  // namespace

uint64_t RunSectorScan(CVolume& volume, JobState& analysis) {
    analysis.progress = 0;
    // Lost files are filed under group folders below "Lost files".
    if (!volume.searchOnly) volume.collection.LostFilesRoot();
    CVolumeScanMatcher matcher;
    CVolumeScanSink sink(volume);
    CSectorScan scan(volume, matcher, sink, ControlFromSettings(analysis));
    // "Scan free drive space only": when the file-system phase filled the
    // cluster bitmap, only the clusters it marks free are read and tested.
    std::vector<SectorRun> runs;
    if (Settings().Flag(settings_offset::ScanFreeSpaceOnly) && !volume.searchOnly && volume.analyser &&
        volume.analyser->FreeSectorRuns(runs))
        scan.LimitToRuns(std::move(runs), volume.bytesPerCluster);
    scan.RunScan();
    if (sink.Damaged()) EventLog().LogResource(str::DamagedFound, int(sink.Damaged()));
    volume.scanBytesRead = scan.BytesRead();
    if (scan.TotalSectors() == 0)
        EventLog().LogError("The sector scan of %s covered no sector: the volume's size is not known",
                            volume.DisplayName().c_str());
    const uint64_t unreadable = scan.UnreadableSectors();
    volume.unreadableSectors = unreadable;
    if (unreadable) EventLog().LogError("%lld unreadable sector(s) were scanned as zeros", (long long)unreadable);
    return unreadable;
}

void StartSectorAnalysis(CVolume& volume, bool searchOnly) {
    volume.StartSectorJob(searchOnly, [&volume] {
        try {
            AnalyseSectors(volume, volume.sectorJob);
        } catch (...) {
            EventLog().LogError("AnalyseSectors.FatalError");
        }
    });
}

}  // namespace vx
