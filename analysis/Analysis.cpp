#include "analysis/Analysis.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "analysis/AnalysisSummary.h"
#include "analysis/CollectionSink.h"
#include "analysis/ObjectTypes.h"
#include "analysis/SectorAnalysis.h"
#include "common/Notifier.h"
#include "common/Strings.h"
#include "device/LocalComputer.h"
#include "device/Volume.h"
#include "fs/FileSystem.h"
#include "fs/FileSystem_FAT.h"
#include "fs/FileSystem_NTFS.h"
#include "fs/FileSystem_exFAT.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"

namespace vx {

namespace {

int64_t TickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void LogPhaseTime(int64_t elapsedMs) {
    const int32_t elapsed = int32_t(elapsedMs);
    EventLog().LogResource(str::AnalyzeTime, int(elapsed / 60000), int((elapsed / 1000) % 60));
}

// Counts an object a phase delivered and logs a file's name when asked to.
void Count(const FoundObject* added, bool folder, std::atomic<uint32_t>& folders, std::atomic<uint32_t>& files) {
    if (folder) {
        ++folders;
        return;
    }
    ++files;
    if (added && added->name && Settings().Flag(settings_offset::LogFoundFiles))
        EventLog().LogResource(str::FoundFile, added->name);
}

}  // namespace

AnalyserChoice ChooseAnalyser(CVolume& volume) {
    AnalyserChoice choice;
    switch (volume.typeCode) {
        case 1: case 4: case 6: case 14: case 17: case 20: case 22: case 30:
            choice.analyser = std::make_unique<CFileSystem_FAT>(&volume, EventLog());
            choice.rootId = object_id::FatRoot;
            break;
        case 11: case 12: case 27: case 28:
            choice.analyser = std::make_unique<CFileSystem_FAT>(&volume, EventLog());
            choice.rootId = object_id::Fat32Root;
            break;
        case 7:
            if (volume.exfat) {
                choice.analyser = std::make_unique<CFileSystem_exFAT>(&volume, EventLog());
                choice.rootId = object_id::ExFatRoot;
            } else {
                choice.analyser = std::make_unique<CFileSystem_NTFS>(&volume, EventLog());
                choice.rootId = object_id::NtfsRoot;
            }
            break;
        default:
            break;
    }
    return choice;
}

FoundObject* OnFileSystemObject(CVolume& volume, const FoundObject& record) {
    try {
        FoundObject* added = volume.collection.AddFromFileSystem(record);
        Count(added, record.IsFolder(), volume.fsFoldersFound, volume.fsFilesFound);
        return added;
    } catch (const std::exception&) {
        return nullptr;
    }
}

FoundObject* CCollectionSink::OnFileSystemObject(const FoundObject& record) {
    return vx::OnFileSystemObject(volume_, record);
}

FoundObject* OnScanFound(CVolume& volume, const FoundObject& record) {
    try {
        switch (record.type) {
            case 7: case 1: case 4: case 11: {
                FoundObject report = record;
                report.parent = volume.Id();
                if (record.type == 7) {
                    // An exFAT backup boot sector stands for the volume 12
                    // sectors before it: reported once, at its real start.
                    auto read512 = [&volume](uint64_t at, uint8_t* out) {
                        return volume.ReadSectors(out, at / kSectorSize, 1) >= kSectorSize;
                    };
                    const uint64_t start = CFileSystem_exFAT::VolumeStartOfBootSector(read512, record.start);
                    if (start == kSizeUnknown) return nullptr;
                    report.start = start;
                }
                Computer().AddFoundVolume(report);
                return nullptr;
            }
            default:
                break;
        }
        // Search-only runs list volumes and nothing else; system formats
        // (below 30) are never lost files.
        if (volume.searchOnly || record.type < 30) return nullptr;
        // A position already listed (found by the file-system analysis, or by
        // an earlier format matching the same header) is marked, not counted.
        const bool listed = volume.collection.FindByPosition(record.start) != nullptr;
        FoundObject* added = volume.collection.AddLost(record);
        if (!listed) Count(added, record.IsFolder(), volume.sectorFoldersFound, volume.sectorFilesFound);
        if (!listed && added && record.Is(object_flag::Damaged))
            EventLog().LogResource(str::KeptDamaged, added->name, (long long)record.size);
        return added;
    } catch (const std::exception&) {
        return nullptr;
    }
}

void AnalyseFileSystem(CVolume& volume) { AnalyseFileSystem(volume, TheAnalysisState()); }

void AnalyseFileSystem(CVolume& volume, JobState& state) {
    volume.fsFoldersFound = 0;
    volume.fsFilesFound = 0;
    const int64_t t0 = TickMs();
    // A phase without a total of its own (FAT) must not show the last one's.
    state.total = 0;
    state.progress = 0;
    state.phase = 1;
    EventLog().ShowStatus(str::AnalyzingFileSystem, 0);
    EventLog().LogResource(str::BeginningFsAnalysis);

    volume.retryStop = &state.running;
    volume.collection.Clear();
    volume.collection.SetTypeLookup(&LookupObjectType);
    volume.collection.Add(&volume.rootRecord, true);
    AnalyserChoice choice = ChooseAnalyser(volume);
    if (choice.analyser) {
        volume.collection.rootId = choice.rootId;
        CFileSystem& analyser = *choice.analyser;
        volume.analyser = std::move(choice.analyser);
        analyser.rootFolder.id = choice.rootId;
        analyser.rootFolder.parent = volume.Id();
        volume.collection.Add(&analyser.rootFolder, true);
        CCollectionSink sink(volume);
        // A failed walk has said why in the log; what a damaged one found
        // is listed like the rest.
        const WalkResult walked = analyser.ParseVolume(sink, state);
        if (walked.outcome != WalkOutcome::Failed) volume.collection.AttachUnreachable();
    } else {
        EventLog().LogResource(str::NoFileSystem);
    }

    const int64_t elapsed = TickMs() - t0;
    state.phase = 0;
    volume.retryStop = nullptr;
    Notifier().OnAnalysisEvent(WM_FS_ANALYSIS_DONE, &volume);
    LogPhaseTime(elapsed);
    EventLog().LogResource(str::AnalyzeFinished, int(volume.fsFoldersFound.load()), int(volume.fsFilesFound.load()));
}

namespace {

// The sector phase on `state`, which the caller has set running: a stop asked
// before it began (during the file-system phase) ends it at once.
void RunSectorPhase(CVolume& volume, JobState& state) {
    volume.collection.SetTypeLookup(&LookupObjectType);
    volume.retryStop = &state.running;
    volume.sectorFoldersFound = 0;
    volume.sectorFilesFound = 0;
    state.phase = 0;
    EventLog().ShowStatus(str::AnalyzingSectors, 0);
    EventLog().LogResource(str::BeginningSectorAnalysis);
    const int64_t t0 = TickMs();
    volume.collection.EnablePositionIndex(true);

    RunSectorScan(volume, state);

    const int64_t elapsed = TickMs() - t0;
    Notifier().OnAnalysisEvent(WM_SECTOR_ANALYSIS_DONE, &volume);
    EventLog().LogResource(str::AnalyzeFinished, int(volume.sectorFoldersFound.load()),
                           int(volume.sectorFilesFound.load()));
    LogPhaseTime(elapsed);
    volume.Close();
    volume.retryStop = nullptr;
}

}  // namespace

void AnalyseSectors(CVolume& volume) { AnalyseSectors(volume, TheAnalysisState()); }

void AnalyseSectors(CVolume& volume, JobState& state) {
    state.running = 1;
    RunSectorPhase(volume, state);
}

void Analyse(CVolume& volume) {
    CAnalysisController& controller = AnalysisController();
    try {
        EventLog().LogResource(str::InitializingDrive, volume.DisplayName().c_str());
        if (volume.OpenDrive()) {
            volume.state = VolumeState::Analyzing;
            (void)volume.ParseBootSector();
            bool sectorPhase = true;
            if (volume.typeCode != 0 && controller.fileSystemPhase) {
                AnalyseFileSystem(volume);
            } else if (volume.typeCode != 0) {
                volume.collection.Clear();
                volume.collection.Add(&volume.rootRecord, true);
            } else {
                // A disk analysed for its file systems goes to its first
                // partition that holds one; a scan alone reads the whole disk.
                CVolume* partition = nullptr;
                for (CVolume* child : controller.fileSystemPhase ? volume.Children() : std::vector<CVolume*>{})
                    if (!partition && child->typeCode != 0) partition = child;
                if (partition) {
                    if (TheAnalysisState().Running()) controller.Enqueue(partition);
                    sectorPhase = false;
                } else {
                    // The scan starts from the volumes the table and the
                    // searches listed, not from the last scan's finds, which
                    // it would take for listed and not count.
                    volume.collection.Clear();
                    volume.collection.Add(&volume.rootRecord, true);
                    for (CVolume* child : volume.Children())
                        if (child->kind == VolumeKind::Found || child->kind == VolumeKind::Virtual)
                            volume.collection.Add(&child->rootRecord, true);
                }
            }
            // Only the lost-volume search keeps boot sectors alone; a full
            // analysis lists lost files again.
            volume.searchOnly = 0;
            if (sectorPhase && controller.sectorPhase && TheAnalysisState().Running())
                RunSectorPhase(volume, TheAnalysisState());
        }
    } catch (...) {
        EventLog().LogError("Analyse.FatalError");
    }
    controller.EndAnalysis(&volume);
}

// --- CAnalysisController ------------------------------------------------------

CAnalysisController::CAnalysisController() = default;

CAnalysisController::~CAnalysisController() {
    TheAnalysisState().running = 0;
    std::vector<std::unique_ptr<Job>> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    for (auto& job : jobs)
        if (job->thread.joinable()) job->thread.join();
}

void CAnalysisController::ReapFinishedLocked(std::vector<std::thread>& out) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if ((*it)->finished) {
            out.push_back(std::move((*it)->thread));
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

void CAnalysisController::RemoveFromQueueLocked(CVolume* volume) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), volume), queue_.end());
}

void CAnalysisController::ThreadBody(Job* job) {
    Analyse(*job->volume);
    {
        std::lock_guard lock(mutex_);
        job->finished = true;
        // A start asked while this analysis was stopping runs now.
        auto pending = std::find(pendingStarts_.begin(), pendingStarts_.end(), job->volume);
        if (pending != pendingStarts_.end()) {
            pendingStarts_.erase(pending);
            StartLocked(job->volume);
        }
    }
    ended_.notify_all();
}

CAnalysisController::Job* CAnalysisController::NewJobLocked(CVolume* volume) {
    auto job = std::make_unique<Job>();
    job->volume = volume;
    Job* raw = job.get();
    jobs_.push_back(std::move(job));
    return raw;
}

bool CAnalysisController::StoppingLocked(CVolume* volume) const {
    for (const auto& job : jobs_)
        if (job->volume == volume && !job->finished) return true;
    return false;
}

void CAnalysisController::StartLocked(CVolume* volume) {
    // A recovery or an image copy reads its records and its source.
    if (volume->users.load() > 0) {
        EventLog().LogResource(str::VolumeBeingRecovered, volume->DisplayName().c_str());
        return;
    }
    if (volume->state == VolumeState::Analyzing) return;
    AnalysisState& state = TheAnalysisState();
    if (state.running == 0) {
        state.running = 1;
        current_ = volume;
        state.volume = volume;
        // In use from now on, not only once the thread has opened it: a
        // rescan meanwhile must not free it.
        volume->state = VolumeState::Analyzing;
        Job* raw = NewJobLocked(volume);
        raw->thread = std::thread([this, raw] { ThreadBody(raw); });
    }
    if (std::find(queue_.begin(), queue_.end(), volume) == queue_.end()) queue_.push_back(volume);
}

void CAnalysisController::StartAnalysis(CVolume* volume) {
    if (!volume) return;
    std::vector<std::thread> done;
    bool deferred = false;
    {
        std::lock_guard lock(mutex_);
        ReapFinishedLocked(done);
        // A stopped analysis of this volume may still be winding down (a
        // failing disk can take minutes): the new one starts when its thread
        // ends, and the caller does not wait for that.
        if (TheAnalysisState().running == 0 && StoppingLocked(volume)) {
            deferred = std::find(pendingStarts_.begin(), pendingStarts_.end(), volume) == pendingStarts_.end();
            if (deferred) pendingStarts_.push_back(volume);
        } else {
            StartLocked(volume);
        }
    }
    if (deferred) EventLog().LogResource(str::AnalysisStillStopping, volume->DisplayName().c_str());
    for (auto& t : done) t.join();
}

void CAnalysisController::Enqueue(CVolume* volume) {
    std::lock_guard lock(mutex_);
    if (std::find(queue_.begin(), queue_.end(), volume) == queue_.end()) queue_.push_back(volume);
}

void CAnalysisController::EndAnalysis(CVolume* volume) {
    AnalysisState& state = TheAnalysisState();
    // A stop cleared the running flag before the thread came here.
    const bool stopped = !state.Running();
    const std::string summary = stopped ? StoppedText(PhasePercent(state.total, state.progress), SummariseFiles(volume->collection))
                                        : FinishedText(SummariseFiles(volume->collection));
    {
        std::lock_guard lock(mutex_);
        // A stop followed by a new start must not have its flag cleared here.
        if (current_ == volume) state.running = 0;
        RemoveFromQueueLocked(volume);
        lastSummary_ = summary;
    }
    volume->state = VolumeState::Ready;
    if (!stopped) EventLog().LogResource(str::AnalyseComplete, volume->DisplayName().c_str());
    EventLog().LogText(summary);
    Notifier().OnAnalysisEvent(WM_ANALYSIS_FINISHED, volume);
}

std::string CAnalysisController::LastSummary() const {
    std::lock_guard lock(mutex_);
    return lastSummary_;
}

bool CAnalysisController::StopAnalysis(CVolume* volume, bool noConfirm) {
    AnalysisState& state = TheAnalysisState();
    if (!noConfirm && !ConfirmStop()) return false;
    state.running = 0;
    {
        std::lock_guard lock(mutex_);
        RemoveFromQueueLocked(volume);
        std::erase(pendingStarts_, volume);
    }
    if (volume) volume->state = VolumeState::Ready;
    // The thread logs how far it came when it ends.
    if (volume) (void)WaitForAnalysis(volume, 1000);
    return true;
}

bool CAnalysisController::ConfirmStop() const {
    if (!Settings().Flag(settings_offset::ConfirmScanAbort) || !TheAnalysisState().Running()) return true;
    return Notifier().Confirm(0, "Are you sure you want to stop analysing?");
}

bool CAnalysisController::WaitForAnalysis(CVolume* volume, int timeoutMs) {
    std::vector<std::thread> done;
    bool ended;
    {
        std::unique_lock lock(mutex_);
        auto idle = [&] {
            for (auto& job : jobs_)
                if (job->volume == volume && !job->finished) return false;
            return true;
        };
        if (timeoutMs < 0) {
            ended_.wait(lock, idle);
            ended = true;
        } else {
            ended = ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
        }
        ReapFinishedLocked(done);
    }
    for (auto& t : done) t.join();
    return ended;
}

void CAnalysisController::StopAndWaitAll() {
    TheAnalysisState().running = 0;
    std::vector<std::thread> done;
    {
        std::unique_lock lock(mutex_);
        queue_.clear();
        pendingStarts_.clear();
        ended_.wait(lock, [&] {
            return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->finished; });
        });
        ReapFinishedLocked(done);
    }
    for (auto& t : done) t.join();
}

bool CAnalysisController::IsAnalysing(CVolume* volume) const {
    std::lock_guard lock(mutex_);
    for (auto& job : jobs_)
        if (job->volume == volume && !job->finished) return true;
    return false;
}

std::vector<CVolume*> CAnalysisController::Queue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

CVolume* CAnalysisController::CurrentVolume() const {
    std::lock_guard lock(mutex_);
    return current_;
}

CAnalysisController& AnalysisController() {
    static CAnalysisController controller;
    return controller;
}

}  // namespace vx
