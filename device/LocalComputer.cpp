/*
 * Builds the process's computer object and the volumes it lists. Volume ids come from a counter
 * that counts down into negative numbers. OpenSource makes a volume for a path but does not list
 * it, while LoadImage opens an image file and appends it. AddFoundVolume is the busiest path.
 * Under a recursive lock it finds the reporting volume by id and drops any report that repeats a
 * known volume. It then builds the child at an offset from the top device, parses its boot sector
 * and trims its length. Last, it appends the child, links its root record into the reporter's
 * collection and tells the views.
 */
#include "device/LocalComputer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "common/Notifier.h"
#include "common/Strings.h"
#include "device/PartitionTable.h"
#include "objects/FoundObject.h"
#include "platform/Sysfs.h"
#include "settings/EventLog.h"

namespace vx {

namespace {

// Normalised type code and log line of a reported partition type.
struct FoundFamily {
    uint32_t code;
    const char* line;
};

// Folds several reported type values into one code and log line, e.g. 14 gives {4, FAT16 line}.
// Any value not listed gives {0, nullptr}, which later leaves the volume unnamed and unlogged.
FoundFamily FamilyOf(int type) {
    switch (type) {
        case 1: case 17: return {1, "Found FAT12 volume at: %llu"};
        case 4: case 6: case 14: case 20: case 22: case 30: return {4, "Found FAT16 volume at: %llu"};
        case 11: case 12: case 27: case 28: return {11, "Found FAT32 volume at: %llu"};
        case 7: return {7, "Found NTFS volume at: %llu"};
        default: return {0, nullptr};
    }
}

}  // namespace

// The computer node is its own parent, and the recycle-bin node hangs below it.
CLocalComputer::CLocalComputer()
    : computerNode_(VolumeKind::ComputerNode, 0), recycleBinNode_(VolumeKind::RecycleBinNode, 0), volumes_(*this) {
    computerNode_.SetId(object_id::Computer);
    computerNode_.rootRecord.parent = object_id::Computer;
    recycleBinNode_.SetId(object_id::RecycleBin);
    recycleBinNode_.rootRecord.parent = object_id::Computer;
}

CLocalComputer::~CLocalComputer() = default;

std::unique_ptr<CVolume> CLocalComputer::OpenSource(const std::string& path) {
    struct stat st{};
    // A path that cannot be stat'ed yields null, just like one that is neither a regular file nor
    // a block device.
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    std::unique_ptr<CVolume> volume;
    if (S_ISREG(st.st_mode)) {
        volume = std::make_unique<CVolume>(VolumeKind::Image, kDriveImage);
    } else if (S_ISBLK(st.st_mode)) {
        BlockDeviceInfo info = DescribeBlockDevice(st.st_rdev);
        volume = std::make_unique<CVolume>(info.isPartition ? VolumeKind::Logical : VolumeKind::Physical,
                                           info.removable ? kDriveRemovable : kDriveFixed);
        volume->kernelName = info.kernelName;
        volume->description = info.description.empty() ? info.kernelName : info.description;
        volume->deviceNumber.disk = int64_t(info.disk);
        volume->deviceNumber.partitionNumber = info.partitionNumber;
        if (info.isPartition) {
            PartitionInformation& p = volume->layout.entries[0];
            // Sector counts become bytes: a partition starting at sector 2048 gets startingOffset
            // 1048576.
            p.startingOffset = info.startSector * kSectorSize;
            p.partitionLength = info.sizeSectors * kSectorSize;
            p.partitionNumber = uint32_t(info.partitionNumber);
            volume->layout.partitionCount = 1;
        }
    } else {
        return nullptr;
    }
    volume->devicePath = path;
    volume->SetId(NextId());
    // A source that fails to open is still returned, left in state NotReady with sizes 0.
    if (volume->OpenDrive()) {
        volume->totalBytes = volume->Reader()->Size();
        volume->totalSectors = volume->totalBytes / kSectorSize;
        // Until a boot sector is parsed, one cluster counts as one sector.
        volume->totalClusters = volume->totalSectors;
        volume->Reader()->Geometry(volume->geometry);
        volume->state = VolumeState::Ready;
    }
    return volume;
}

CVolume* CLocalComputer::FindVolume(int32_t id) const {
    // The search runs over a copy of the list, from the back, so the most recently appended volume
    // with a repeated id wins.
    std::vector<CVolume*> all = volumes_.Snapshot();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->Id() == id) return *it;
    return nullptr;
}

CVolume* CLocalComputer::SearchingVolume() const {
    for (CVolume* v : volumes_.Snapshot())
        if (v->sectorAnalysisActive.load()) return v;
    return nullptr;
}

CVolume* CLocalComputer::AddFoundVolume(const FoundObject& found, const PartitionEntry* entry) {
    // Recursive, because ParseBootSector below can walk a partition table and report back into
    // this method on the same thread.
    std::lock_guard<std::recursive_mutex> lock(foundMutex_);
    CVolume* reporter = FindVolume(found.parent);
    if (!reporter) return nullptr;
    FoundObject report = found;
    // A boot sector the search found may be a backup copy inside its volume.
    if (!entry) report.start = VolumeStartOf(*reporter, report.start);
    // Both copies of one boot sector name one volume.
    for (CVolume* child : reporter->Children()) {
        // A found child at the same start is the same volume: it is only flagged SeenAgain, and
        // null tells the caller nothing new was added.
        if (child->kind == VolumeKind::Found && child->rootRecord.start == report.start) {
            child->rootRecord.flags |= object_flag::SeenAgain;
            return nullptr;
        }
    }
    if (reporter->kind == VolumeKind::Physical) {
        for (CVolume* v : volumes_.Snapshot()) {
            // Only partitions listed directly below this disk are compared, by the byte offset of
            // their single layout entry.
            if (v->rootRecord.parent != reporter->Id() || v == reporter || v->layout.partitionCount == 0) continue;
            if (v->layout.entries[0].startingOffset == report.start) {
                v->rootRecord.flags |= object_flag::SeenAgain;
                return nullptr;
            }
        }
    }
    // A report at offset 0 of a partition or image is that volume's own boot sector.
    if ((reporter->kind == VolumeKind::Logical || reporter->kind == VolumeKind::Image) && report.start == 0) {
        reporter->rootRecord.flags |= object_flag::SeenAgain;
        return nullptr;
    }

    auto volume = std::make_unique<CVolume>(VolumeKind::Found, kDriveFound);
    FoundFamily family = FamilyOf(report.type);
    volume->typeCode = family.code;
    // Reads go to the top device, so the offset is kept from its start.
    volume->startOffset = reporter->startOffset + report.start;
    // The space left in the reporter after the start, or 0 when the start lies at or past its end.
    const uint64_t room = reporter->totalBytes > report.start ? reporter->totalBytes - report.start : 0;
    volume->totalBytes = room;
    if (entry) {
        // A table length of 2048 sectors caps the size at 1048576 bytes. A length of 0 leaves the
        // whole remaining room.
        if (entry->sectors) volume->totalBytes = std::min(room, entry->sectors * kSectorSize);
        volume->partitionName = entry->name;
        volume->partitionTypeGuid = entry->typeGuid;
    }
    volume->rootRecord.parent = reporter->Id();
    volume->rootRecord.start = report.start;
    volume->rootRecord.type = report.type;
    volume->rootRecord.flags = object_flag::Embedded;
    volume->parent = reporter;
    // True only when VolumeStartOf moved the start, i.e. the report was a backup boot sector.
    if (report.start != found.start) {
        // Found through its backup: the volume's own boot sector is read
        // unless it is damaged.
        std::array<uint8_t, kSectorSize> own{}, backup{};
        const uint64_t first = report.start / kSectorSize, copy = found.start / kSectorSize;
        if (reporter->ReadSectors(backup.data(), copy, 1) < kSectorSize ||
            reporter->ReadSectors(own.data(), first, 1) < kSectorSize ||
            CVolume::DetectFileSystem(own.data()) != CVolume::DetectFileSystem(backup.data()))
            volume->bootSectorPosition = found.start - report.start;
    }
    volume->SetId(NextId());
    // The child is listed under its reporter before parsing, so the duplicate check above already
    // sees it while ParseBootSector runs.
    reporter->AddChild(volume.get());
    volume->ParseBootSector();
    // Type 0x07 is shared by NTFS, exFAT and others: the boot sector tells.
    if (volume->typeCode == 7 && !volume->exfat &&
        CVolume::DetectFileSystem(volume->bootBuffer.data()) != 7) {
        // The boot sector names no NTFS, so the volume is left without a file system name.
        volume->typeCode = 0;
        volume->SetFileSystemName(0);
    }
    // The views name it by its file system ("Partition 1: FAT16 ...").
    if (volume->typeCode != 0) volume->SetFileSystemName(volume->typeCode);
    if (volume->typeCode == 7 && volume->exfat)
        EventLog().LogText(Format("Found exFAT volume at: %llu", (unsigned long long)report.start));
    else if (const char* line = FamilyOf(int(volume->typeCode)).line; line && family.line)
        EventLog().LogText(Format(line, (unsigned long long)report.start));
    // A volume no table describes is as long as its boot sector says (the
    // search finds volumes inside volumes; the rest of the source is not theirs).
    if ((!entry || !entry->sectors) && volume->totalSectors != 0)
        volume->totalBytes = std::min(room, volume->totalSectors * kSectorSize);
    // Ownership passes to the drive list; `added` stays valid for as long as the list keeps it.
    CVolume* added = volumes_.Append(std::move(volume));
    // Puts the new volume's root record into the reporter's found-object tree.
    reporter->collection.Add(&added->rootRecord, true);
    Notifier().OnVolumeAdded(added, reporter);
    return added;
}

CVolume* CLocalComputer::LoadImage(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    char resolved[PATH_MAX];
    // When realpath fails, the path as given is kept.
    std::string full = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    auto volume = std::make_unique<CVolume>(VolumeKind::Image, kDriveImage);
    volume->devicePath = full;
    // On failure the unique_ptr frees the volume, and no id has been taken from the counter yet.
    if (!volume->OpenDrive()) return nullptr;
    volume->SetId(NextId());
    volume->state = VolumeState::Ready;
    CVolume* added = volumes_.Append(std::move(volume));
    added->ParseBootSector();
    return added;
}

CLocalComputer& Computer() {
    // A function-local static, built on the first call; C++ makes that first construction
    // thread-safe.
    static CLocalComputer computer;
    return computer;
}

}  // namespace vx
