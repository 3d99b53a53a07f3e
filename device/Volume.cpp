/*
 * Implements CVolume's reading side. It opens the source lazily into a shared reader, reads
 * 512-byte sectors offset by startOffset with retries and pauses that a job can cut short, and
 * reads object data. The volume's background sector job runs on its own thread and shares
 * sectorJob with whoever stops it. Found and Virtual volumes read through their top parent's
 * device path, which is why their startOffset counts from that device's start. The reader pointer
 * and the children list sit behind their own mutexes, and callers get copies of them.
 */
#include "device/Volume.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_set>

#include "common/Strings.h"
#include "common/Text.h"
#include "settings/EventLog.h"
#include "settings/ProgramSettings.h"

namespace vx {

const char* VolumeKindText(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::Physical: return "Physical";
        case VolumeKind::Logical: return "Logical";
        case VolumeKind::Virtual: return "Virtual";
        case VolumeKind::Image: return "Volume Image";
        case VolumeKind::Found: return "Found";
        default: return "";
    }
}

const char* VolumeStateText(VolumeState state) {
    switch (state) {
        case VolumeState::QueryInformation: return "Query Information";
        case VolumeState::NotReady: return "Not Ready";
        case VolumeState::Ready: return "Ready";
        case VolumeState::Analyzing: return "Analyzing";
    }
    return "";
}

const char* DriveTypeText(uint32_t driveType) {
    switch (driveType) {
        case kDriveRemovable: return "Removable";
        case kDriveFixed: return "Fixed";
        case kDriveCdRom: return "CD\\DVD";
        case kDriveImage: return "OS File";
        case 8: return "Volume Image";
        case kDriveFound: return "Found";
        default: return LoadString(str::Unknown);
    }
}

// parent(this) marks a volume with no parent (see ParentVolume). The collection is bound to this
// volume's root record.
CVolume::CVolume(VolumeKind k, uint32_t type) : parent(this), driveType(type), kind(k) {
    rootRecord.flags = object_flag::Embedded;
    rootRecord.volume = this;
    collection.SetVolume(this, &rootRecord);
}

// The job runs on its own state: its end and its stop leave every other
// analysis running, and its progress is its own.
void CVolume::StartSectorJob(bool searchOnlyFlag, std::function<void()> body) {
    // Joins any previous job first, so the thread object below is not joinable when reassigned;
    // assigning to a joinable std::thread calls std::terminate.
    WaitForSectorAnalysis();
    searchOnly = searchOnlyFlag ? 1 : 0;
    sectorJob.running = 1;
    sectorJob.progress = 0;
    sectorJob.total = totalClusters;
    // Set before the thread starts, so SearchingVolume and callers see the job at once.
    sectorAnalysisActive = true;
    sectorAnalysisThread = std::thread([this, body = std::move(body)] {
        // Analyzing makes InUse true for as long as body runs.
        state = VolumeState::Analyzing;
        body();
        state = VolumeState::Ready;
        sectorJob.running = 0;
        sectorAnalysisActive = false;
    });
}

void CVolume::StopSectorAnalysis() {
    // Clearing `running` is the stop signal the body watches.
    if (sectorAnalysisActive) sectorJob.running = 0;
    WaitForSectorAnalysis();
}

void CVolume::WaitForSectorAnalysis() {
    // A thread cannot join itself (join would throw), so a call from the job's own thread returns
    // without waiting.
    if (sectorAnalysisThread.joinable() && sectorAnalysisThread.get_id() != std::this_thread::get_id())
        sectorAnalysisThread.join();
}

CVolume::~CVolume() {
    // Threads are joined before the reader is closed, so neither is left reading a closed volume.
    if (queryThread.joinable()) queryThread.join();
    StopSectorAnalysis();
    Close();
    collection.Clear();
}

std::shared_ptr<ISectorReader> CVolume::Reader() const {
    std::lock_guard lock(readerMutex_);
    // Copies the pointer under the lock, so the caller's reference outlives a concurrent Close.
    return reader_;
}

std::vector<CVolume*> CVolume::Children() const {
    std::lock_guard lock(childrenMutex_);
    return children;
}

void CVolume::AddChild(CVolume* child) {
    std::lock_guard lock(childrenMutex_);
    children.push_back(child);
}

void CVolume::SetChildren(std::vector<CVolume*> list) {
    std::lock_guard lock(childrenMutex_);
    children = std::move(list);
}

bool CVolume::IsOpen() const { return Reader() != nullptr; }

std::shared_ptr<ISectorReader> CVolume::EnsureReader() {
    // Held during the open, so two threads asking at once create one reader.
    std::lock_guard lock(readerMutex_);
    if (reader_) return reader_;
    // The two tree nodes have no source to open.
    if (kind == VolumeKind::ComputerNode || kind == VolumeKind::RecycleBinNode) return nullptr;
    std::string path = DevicePath();
    std::string error;
    std::unique_ptr<ISectorReader> reader = path.empty() ? nullptr : OpenSectorReader(path, &error);
    if (!reader) {
        if (path.empty()) error = "no device";
        EventLog().LogError("Can't open volume '%s', System Error: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    reader_ = std::move(reader);
    return reader_;
}

int CVolume::OpenDrive() {
    try {
        // An exception thrown while opening becomes 0 with a log line, like any other failure.
        return EnsureReader() ? 1 : 0;
    } catch (const std::exception&) {
        EventLog().LogError("OpenDrive except");
        return 0;
    }
}

void CVolume::Close() {
    std::lock_guard lock(readerMutex_);
    reader_.reset();  // a read in progress keeps its own reference
}

uint32_t CVolume::ReadSectors(void* buffer, uint64_t sector, uint64_t count) {
    // A count of 0 returns 0, which callers read as failure.
    if (count == 0) return 0;
    std::shared_ptr<ISectorReader> reader = Reader();
    if (!reader) {
        EventLog().LogDebug("ReadSectors: Drive not opened, try open");
        // An unopened volume is opened on its first read.
        reader = EnsureReader();
        if (!reader) return 0;
    }
    // For example, sector 10 with startOffset 1048576 reads from byte 1053696 of the device.
    const uint64_t position = sector * kSectorSize + startOffset;
    uint32_t length = uint32_t(count * kSectorSize);  // taken to 32 bits
    // A virtual drive ends where the user said, not where its device does.
    if (kind == VolumeKind::Virtual && totalBytes != 0) {
        const uint64_t end = startOffset + totalBytes;
        if (position >= end) return 0;
        // With startOffset 0 and totalBytes 4096, sector 6 count 4 starts at 3072 and is cut to
        // 1024 bytes.
        length = uint32_t(std::min<uint64_t>(length, end - position));
    }
    const uint32_t retries = Settings().RetryAttempts();
    int64_t got = -1;
    // RetryAttempts 2 allows up to three reads; a negative result is an error, while 0 or more
    // ends the loop.
    for (uint32_t attempt = 0; attempt <= retries; ++attempt) {
        got = reader->ReadAt(buffer, length, position);
        if (got >= 0) break;
        EventLog().LogError("Volume %s at position %lld not readed, try retry %d", DisplayName().c_str(),
                            (long long)position, int(attempt));
        if (!PauseBeforeRetry(Settings().RetryPause())) break;
    }
    // Both an error and a read of 0 bytes return 0.
    return got > 0 ? uint32_t(got) : 0;
}

bool CVolume::RetryStopped() const {
    const std::atomic<int32_t>* stop = retryStop.load();
    // With no job registered (null), reads are never stopped; otherwise they stop once the job's
    // running flag reads 0.
    return stop && stop->load() == 0;
}

// The pause goes in short steps, so that a stop asked for during it is
// answered at once rather than after every retry.
bool CVolume::PauseBeforeRetry(uint32_t pauseMs) const {
    constexpr uint32_t kStepMs = 50;
    // A 120 ms pause sleeps 50, 50, then 20 ms, checking the stop flag between steps.
    for (uint32_t waited = 0; waited < pauseMs && !RetryStopped(); waited += kStepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kStepMs, pauseMs - waited)));
    return !RetryStopped();
}

std::string CVolume::DevicePath() const {
    switch (kind) {
        case VolumeKind::Virtual:
        case VolumeKind::Found:
            // Recurses up to the top volume, whose path is the device every offset in the chain
            // counts from.
            return ParentVolume() ? ParentVolume()->DevicePath() : devicePath;
        default:
            return devicePath;
    }
}

std::string CVolume::DisplayName() const {
    switch (kind) {
        case VolumeKind::Physical:
            return description;
        case VolumeKind::Logical: {
            std::string trimmed = TrimSpaces(label);
            // For example, kernel name "sdb1" with label " DATA " shows as "sdb1 (DATA)".
            return trimmed.empty() ? kernelName : kernelName + " (" + trimmed + ")";
        }
        case VolumeKind::Found:
        case VolumeKind::Virtual:
            return Format("Volume at: %llu", (unsigned long long)startOffset);
        case VolumeKind::Image: {
            size_t slash = devicePath.rfind('/');
            // An image shows its file name, the part after the last '/'.
            return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
        }
        default:
            return {};
    }
}

std::string CVolume::ObjectFolderPath(const FoundObject& object) const {
    std::string name = kind == VolumeKind::Image ? DisplayName() : kernelName;
    // For example, "sdb1:/". A volume with no name gets just "/".
    const std::string prefix = name.empty() ? "/" : name + ":/";
    const int32_t root = collection.rootId;
    if (object.id == root) return prefix;
    // Walk up through the parent folders. Ids are not unique (a deleted file
    // can share its first cluster with a folder), so only folder records are
    // taken; the walk ends at the root, at a record met twice, or where no
    // folder carries the id (the volume's own node).
    std::vector<std::string> parts;
    std::unordered_set<const FoundObject*> visited;
    const FoundObject* record = collection.FindFolder(collection.FolderIdOf(object));
    while (record && visited.insert(record).second) {
        // Stops at the root, or at a record that names itself as its parent.
        if (record->id == root || record->id == record->parent) break;
        parts.emplace_back(record->name ? record->name : "");
        record = collection.FindFolder(record->parent);
    }
    std::string path = prefix;
    // Names were collected from the innermost folder outwards, so they are joined in reverse.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it + "/";
    return path;
}

uint32_t CVolume::FileRead(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) {
    if (size == 0) return 0;
    const uint64_t position = object.start + offset;
    const uint64_t sector = position / kSectorSize;
    // Rounds up to whole sectors: a size of 1000 reads 2 sectors.
    const uint64_t count = size / kSectorSize + (size % kSectorSize ? 1 : 0);
    try {
        // Whole sectors are read; a size that ends inside one goes through a
        // buffer of its own so the caller's holds only what it asked for.
        std::vector<uint8_t> whole;
        void* into = buffer;
        if (size % kSectorSize) {
            whole.resize(count * kSectorSize);
            into = whole.data();
        }
        uint32_t got = ReadSectors(into, sector, count);
        if (got == 0) {
            EventLog().LogError("CVolume.FileRead: Can't read sector at: %lld", (long long)sector);
            return 0;
        }
        if (size % kSectorSize) {
            // Of the 1024 bytes read for a size of 1000, at most 1000 are copied out.
            got = std::min(got, size);
            std::memcpy(buffer, whole.data(), got);
        }
        return got;
    } catch (const std::exception&) {
        EventLog().LogError("CVolume.FileRead.Except read sector at: %lld", (long long)sector);
        return 0;
    }
}

uint32_t CVolume::ReadObjectData(const FoundObject& object, void* buffer, uint64_t offset, uint32_t size) {
    try {
        switch (typeCode) {
            // These type codes go through the analyser that built the collection.
            case 1: case 4: case 6: case 11: case 17: case 7:
                if (analyser) return analyser->FileRead(object, buffer, offset, size);
                // A scan without the file-system phase: files found by content lie where they were found.
                return object.IsFoundByContent() ? FileRead(object, buffer, offset, size) : 0;
            default:
                // Other volumes read the object's bytes straight from where it lies.
                return FileRead(object, buffer, offset, size);
        }
    } catch (const std::exception&) {
        return 0;
    }
}

uint32_t CVolume::ReadBootSector() {
    // Two sectors fill the 1024-byte bootBuffer.
    uint32_t got = ReadSectors(bootBuffer.data(), bootSectorPosition / kSectorSize, 2);
    // The second sector may be a bad one of its own (a floppy's first FAT).
    if (got == 0) {
        // Zeroed first, so the second half holds zeros rather than the failed read's bytes.
        std::fill(bootBuffer.begin(), bootBuffer.end(), uint8_t(0));
        got = ReadSectors(bootBuffer.data(), bootSectorPosition / kSectorSize, 1);
    }
    if (got == 0) EventLog().LogError("Can't read boot sector on [%s]", DisplayName().c_str());
    return got;
}

}  // namespace vx
